#!/usr/bin/env python3
"""Writes resources/assets/template.tvp, the document template of Add Tab > Template.

The pages are canvases with white backgrounds, text boxes for headings and notes, and a
placeholder picture (template-picture.png) for the user to replace. Run it again after editing the texts below;
the output is a project file like any the program saves (container 1, format 7).
"""
import json
import pathlib
import struct
import zlib

INK = "#1e1e1e"
NOTE = "#505050"


def text_box(name, text, x, y, scale, bold=False, color=INK, alignment=0):
    return {
        "object_type": "text_box", "guide_index": -1, "image_file_path": "", "name": name,
        "translate_x": x, "translate_y": y, "rotation": 0.0, "scale_x": 1.0, "scale_y": 1.0,
        "crop_left": 0.0, "crop_top": 0.0, "crop_right": 1.0, "crop_bottom": 1.0,
        "opacity": 1.0, "visible": True, "show_width_dimension": False, "show_height_dimension": False,
        "text_box_text": text, "text_box_font_scale": scale, "text_box_bold": bold,
        "text_box_shadow": False, "text_box_alignment": alignment, "text_box_vertical_alignment": 1,
        "text_box_color": color,
    }


def image(name, path, x, y, scale):
    return {
        "guide_index": -1, "image_file_path": path, "name": name,
        "translate_x": x, "translate_y": y, "rotation": 0.0, "scale_x": scale, "scale_y": scale,
        "crop_left": 0.0, "crop_top": 0.0, "crop_right": 1.0, "crop_bottom": 1.0,
        "opacity": 1.0, "visible": True, "show_width_dimension": False, "show_height_dimension": False,
    }


def page(title, objects):
    return {
        "title": title, "selected_guide_index": -1, "grid_visible": False, "ratio_visible": False,
        "bounds_dimensions_visible": False, "bounds_resolution_visible": False, "title_visible": True,
        "document_custom_title_enabled": False, "document_title_visible": True,
        "document_export_skipped": False, "document_custom_title": "",
        "document_title_background_color": "#5b5b5b", "snap": False, "background_color": "#ffffff",
        "transform_mode": 0, "view_zoom": 180.0, "view_pan_x": 0.0, "view_pan_y": 0.0,
        "objects": objects,
    }


PICTURE = ":/assets/template-picture.png"

# Canvas units: y grows upwards; a text box or picture is placed by its centre.
PAGES = [
    page("표지", [
        text_box("제목", "영상 제작 가이드", 0.0, 2.0, 4.0, bold=True, alignment=1),
        image("대표 이미지", PICTURE, 0.0, 0.1, 2.0),
        text_box("부제", "프로젝트 이름 · 장소 · 날짜", 0.0, -1.5, 1.8, color=NOTE, alignment=1),
        text_box("작성", "작성: 담당자 이름 / 연락처", 0.0, -2.1, 1.3, color=NOTE, alignment=1),
    ]),
    page("개요", [
        text_box("제목", "1. 프로젝트 개요", 0.0, 2.1, 3.0, bold=True, alignment=1),
        text_box("본문",
                 "· 공간: 투사면의 크기(mm)와 형태\n"
                 "· 프로젝터: 기종, 대수, 배치와 투사 거리\n"
                 "· 출력: 미디어 서버와 출력 해상도\n"
                 "· 일정: 제작, 설치, 리허설 날짜",
                 0.0, 0.1, 1.8),
        text_box("메모", "참고: 가이드 탭의 크기와 해상도를 이 페이지의 값과 맞춰 주세요.",
                 0.0, -2.1, 1.2, color=NOTE, alignment=1),
    ]),
    page("콘텐츠 사양", [
        text_box("제목", "2. 콘텐츠 제작 사양", 0.0, 2.1, 3.0, bold=True, alignment=1),
        text_box("본문",
                 "· 최종 해상도: 가로 × 세로 (px)\n"
                 "· 프레임 레이트와 코덱\n"
                 "· 안전 영역과 겹침(블렌딩) 구간\n"
                 "· 파일 이름 규칙과 전달 방법",
                 -1.6, 0.1, 1.6),
        image("참고 이미지", PICTURE, 2.4, 0.1, 1.2),
        text_box("메모", "참고 이미지는 제작할 화면의 예시로 바꿔 넣으세요.", 0.0, -2.1, 1.2, color=NOTE, alignment=1),
    ]),
    page("설치 및 검수", [
        text_box("제목", "3. 설치 및 검수", 0.0, 2.1, 3.0, bold=True, alignment=1),
        text_box("본문",
                 "· 가이드 이미지로 프로젝터 위치와 초점 맞추기\n"
                 "· 셀 번호로 겹침과 정렬 확인\n"
                 "· 밝기와 색 맞춤\n"
                 "· 최종 콘텐츠 재생 확인",
                 0.0, 0.1, 1.8),
        text_box("메모", "확인한 항목과 날짜, 담당자를 기록해 두세요.", 0.0, -2.1, 1.2, color=NOTE, alignment=1),
    ]),
]

DOCUMENT = {
    "format": "TarvolentGuide",
    "version": 7,
    "build_number": 2650,
    "active_guide": 0,
    "guides": [],
    "canvas_tabs": PAGES,
    "tabs": [{"kind": "canvas", "index": i} for i in range(len(PAGES))],
    "current_tab": 1,
}

SIGNATURE = b"\x89TLGUIDE\r\n\x1a\n"


def main():
    text = json.dumps(DOCUMENT, ensure_ascii=False, indent=4, sort_keys=True).encode("utf-8") + b"\n"
    # Container 1: signature, little-endian version, then qCompress (big-endian length, zlib).
    data = SIGNATURE + struct.pack("<I", 1) + struct.pack(">I", len(text)) + zlib.compress(text, 9)
    out = pathlib.Path(__file__).resolve().parent.parent / "resources" / "assets" / "template.tvp"
    out.write_bytes(data)


if __name__ == "__main__":
    main()
