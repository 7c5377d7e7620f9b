<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MainWindow</name>
    <message>
        <source>GPU Selection</source>
        <translation>GPU 선택</translation>
    </message>
    <message>
        <source>Auto (High Performance GPU)</source>
        <translation>자동 (고성능 GPU)</translation>
    </message>
    <message>
        <source>Selected GPU is unavailable</source>
        <translation>선택한 GPU를 사용할 수 없습니다</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>The chosen GPU is used from the next start of TarvolentGuide. Until then every open view keeps drawing with OpenGL on the current GPU.</source>
        <translation>선택한 GPU는 TarvolentGuide를 다음에 시작할 때부터 사용됩니다. 그때까지 열린 모든 보기는 현재 GPU에서 OpenGL로 계속 그립니다.</translation>
    </message>
    <message>
        <source>No hardware GPU was found on this system. Auto mode draws with OpenGL on the software renderer (llvmpipe).</source>
        <translation>이 시스템에서 하드웨어 GPU를 찾지 못했습니다. 자동 모드는 소프트웨어 렌더러(llvmpipe)에서 OpenGL로 그립니다.</translation>
    </message>
    <message>
        <source>GPU selection unchanged.</source>
        <translation>GPU 선택이 바뀌지 않았습니다.</translation>
    </message>
    <message>
        <source>GPU selection was saved.</source>
        <translation>GPU 선택을 저장했습니다.</translation>
    </message>
    <message>
        <source>Restart TarvolentGuide now to draw every view with it.</source>
        <translation>모든 보기에 적용하려면 지금 TarvolentGuide를 다시 시작하세요.</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>지금 다시 시작</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>나중에</translation>
    </message>
    <message>
        <source>GPU selection saved. Restart required.</source>
        <translation>GPU 선택을 저장했습니다. 다시 시작해야 합니다.</translation>
    </message>
    <message>
        <source>TarvolentGuide could not restart automatically. Please restart it manually.</source>
        <translation>TarvolentGuide를 자동으로 다시 시작하지 못했습니다. 직접 다시 시작하세요.</translation>
    </message>
    <message>
        <source>Tarvolent Guide Generator</source>
        <translation>Tarvolent 가이드 생성기</translation>
    </message>
    <message>
        <source>Startup API: Waiting</source>
        <translation>시작 API: 대기 중</translation>
    </message>
    <message>
        <source>Startup API request has not been sent yet.</source>
        <translation>시작 API 요청을 아직 보내지 않았습니다.</translation>
    </message>
    <message>
        <source>Use Add Tab or the + tab to start.</source>
        <translation>탭 추가 메뉴나 + 탭으로 시작하세요.</translation>
    </message>
    <message>
        <source>Add guide tab</source>
        <translation>가이드 탭 추가</translation>
    </message>
    <message>
        <source>Version %1  Build %2</source>
        <translation>버전 %1  빌드 %2</translation>
    </message>
    <message>
        <source>UI scale: %1% (viewport unchanged)</source>
        <translation>UI 배율: %1% (뷰포트는 그대로)</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>버전</translation>
    </message>
    <message>
        <source>Version: %1
Build Number: %2
Build Time: %3 UTC</source>
        <translation>버전: %1
빌드 번호: %2
빌드 시각: %3 UTC</translation>
    </message>
    <message>
        <source>GPU: %1</source>
        <translation>GPU: %1</translation>
    </message>
    <message>
        <source>No Project</source>
        <translation>프로젝트 없음</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>편집</translation>
    </message>
    <message>
        <source>Undo&#x9;Ctrl+Z</source>
        <translation>실행 취소&#x9;Ctrl+Z</translation>
    </message>
    <message>
        <source>Redo&#x9;Ctrl+Y</source>
        <translation>다시 실행&#x9;Ctrl+Y</translation>
    </message>
    <message>
        <source>Add Tab</source>
        <translation>탭 추가</translation>
    </message>
    <message>
        <source>Guide</source>
        <translation>가이드</translation>
    </message>
    <message>
        <source>Guide %1</source>
        <translation>가이드 %1</translation>
    </message>
    <message>
        <source>Canvas</source>
        <translation>캔버스</translation>
    </message>
    <message>
        <source>3D View</source>
        <translation>3D 뷰</translation>
    </message>
    <message>
        <source>LiDAR</source>
        <translation>LiDAR</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>GPU Selection...</source>
        <translation>GPU 선택...</translation>
    </message>
    <message>
        <source>UI Font...</source>
        <translation>UI 글꼴...</translation>
    </message>
    <message>
        <source>Reset UI Font</source>
        <translation>UI 글꼴 초기화</translation>
    </message>
    <message>
        <source>UI Font</source>
        <translation>UI 글꼴</translation>
    </message>
    <message>
        <source>UI font saved.</source>
        <translation>UI 글꼴을 저장했습니다.</translation>
    </message>
    <message>
        <source>UI font reset to default.</source>
        <translation>UI 글꼴을 기본값으로 되돌렸습니다.</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>Language Changed</source>
        <translation>언어 변경됨</translation>
    </message>
    <message>
        <source>The UI language will change after restarting TarvolentGuide.</source>
        <translation>TarvolentGuide를 다시 시작하면 UI 언어가 바뀝니다.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>도움말</translation>
    </message>
    <message>
        <source>File</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>New Project</source>
        <translation>새 프로젝트</translation>
    </message>
    <message>
        <source>Open Project...</source>
        <translation>프로젝트 열기...</translation>
    </message>
    <message>
        <source>Import Project Bundle...</source>
        <translation>프로젝트 번들 가져오기...</translation>
    </message>
    <message>
        <source>Save Project</source>
        <translation>프로젝트 저장</translation>
    </message>
    <message>
        <source>Save Project As...</source>
        <translation>다른 이름으로 프로젝트 저장...</translation>
    </message>
    <message>
        <source>Save Project As (with Resources)...</source>
        <translation>리소스와 함께 다른 이름으로 저장...</translation>
    </message>
    <message>
        <source>Export Project ZIP...</source>
        <translation>프로젝트 ZIP 내보내기...</translation>
    </message>
    <message>
        <source>Export Portable ZIP...</source>
        <translation>포터블 ZIP 내보내기...</translation>
    </message>
    <message>
        <source>Merge Project...</source>
        <translation>프로젝트 병합...</translation>
    </message>
    <message>
        <source>Recent Projects</source>
        <translation>최근 프로젝트</translation>
    </message>
    <message>
        <source>Export All Guides...</source>
        <translation>모든 가이드 내보내기...</translation>
    </message>
    <message>
        <source>Export Tab Views to PPTX...</source>
        <translation>탭 화면을 PPTX로 내보내기...</translation>
    </message>
    <message>
        <source>Export Tab Views to PDF...</source>
        <translation>탭 화면을 PDF로 내보내기...</translation>
    </message>
    <message>
        <source>There are no guide settings to save.</source>
        <translation>저장할 가이드 설정이 없습니다.</translation>
    </message>
    <message>
        <source>Could not save the JSON file: %1</source>
        <translation>JSON 저장 실패: %1</translation>
    </message>
</context>
<context>
    <name>GuideTab</name>
    <message>
        <source>Could not save the PNG file.</source>
        <translation>PNG 파일을 저장하지 못했습니다.</translation>
    </message>
    <message>
        <source>Rendering the guide...</source>
        <translation>가이드를 렌더링하는 중...</translation>
    </message>
    <message>
        <source>Writing the PNG file...</source>
        <translation>PNG 파일을 쓰는 중...</translation>
    </message>
    <message>
        <source>Could not create the temporary image folder.</source>
        <translation>임시 이미지 폴더를 만들지 못했습니다.</translation>
    </message>
    <message>
        <source>Could not make the image to copy.</source>
        <translation>복사할 이미지를 만들지 못했습니다.</translation>
    </message>
    <message>
        <source>Could not save the PNG file for the clipboard.</source>
        <translation>클립보드용 PNG 파일을 저장하지 못했습니다.</translation>
    </message>
    <message>
        <source>The preview could not be found.</source>
        <translation>D3D preview를 찾지 못했습니다.</translation>
    </message>
    <message>
        <source>Could not save the OBJ/MTL files: %1</source>
        <translation>OBJ/MTL 저장 실패: %1</translation>
    </message>
    <message>
        <source>Could not load the chosen logo image.</source>
        <translation>선택한 로고 이미지를 불러오지 못했습니다.</translation>
    </message>
    <message>
        <source>Could not create the folder for pasted images.</source>
        <translation>붙여넣기 이미지 폴더를 만들지 못했습니다.</translation>
    </message>
    <message>
        <source>Could not save the clipboard image as PNG.</source>
        <translation>클립보드 이미지를 PNG로 저장하지 못했습니다.</translation>
    </message>
    <message>
        <source>Works out the projector spacing and throw distance from the Projector Layout&apos;s array, throw ratio or throw distance and overlap.</source>
        <translation>Projector Layout의 Array, Throw Ratio 또는 Throw Distance, Overlap 값을 기준으로 프로젝터 간격과 투사 거리를 자동 계산합니다.</translation>
    </message>
    <message>
        <source>Works out the Guide Image resolution actually used from the current projector layout and overlap. Turned off, Image W/H go back to the values before the calculation.</source>
        <translation>현재 프로젝터 배치와 오버랩을 기준으로 실제로 사용할 Guide Image 해상도를 계산합니다. 끄면 계산 전 Image W/H 값으로 돌아갑니다.</translation>
    </message>
</context>
<context>
    <name>GuideRenderer</name>
    <message>
        <source>The guide image of %1 x %2 pixels is too large to render (at most %3 pixels per side and %4 megapixels).</source>
        <translation>%1 x %2 픽셀 가이드 이미지는 너무 커서 만들 수 없습니다 (한 변 최대 %3 픽셀, 최대 %4 메가픽셀).</translation>
    </message>
    <message>
        <source>The grid of %1 x %2 cells is too fine for a guide image of %3 x %4 pixels (at most %5 cells).</source>
        <translation>%1 x %2 셀 격자는 %3 x %4 픽셀 가이드 이미지에 너무 촘촘합니다 (최대 %5 셀).</translation>
    </message>
    <message>
        <source>There is not enough memory for a guide image of %1 x %2 pixels.</source>
        <translation>%1 x %2 픽셀 가이드 이미지를 만들 메모리가 부족합니다.</translation>
    </message>
</context>
</TS>
