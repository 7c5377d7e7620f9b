#pragma once
// Result codes of the GPU layer. The values are those of the Windows HRESULTs the
// rendering code was designed against, so logged codes read the same on every
// platform ("HRESULT 0x887A0002" is "not found" everywhere).
#include <cstdint>

namespace gpu {

using Result = std::int32_t;

constexpr Result code(std::uint32_t value) { return static_cast<Result>(value); }

constexpr Result S_OK = 0;
constexpr Result S_FALSE = 1;
constexpr Result E_NOTIMPL = code(0x80004001u);
constexpr Result E_NOINTERFACE = code(0x80004002u);
constexpr Result E_POINTER = code(0x80004003u);
constexpr Result E_ABORT = code(0x80004004u);
constexpr Result E_FAIL = code(0x80004005u);
constexpr Result E_UNEXPECTED = code(0x8000FFFFu);
constexpr Result E_ACCESSDENIED = code(0x80070005u);
constexpr Result E_OUTOFMEMORY = code(0x8007000Eu);
constexpr Result E_INVALIDARG = code(0x80070057u);

constexpr Result DXGI_ERROR_INVALID_CALL = code(0x887A0001u);
constexpr Result DXGI_ERROR_NOT_FOUND = code(0x887A0002u);
constexpr Result DXGI_ERROR_MORE_DATA = code(0x887A0003u);
constexpr Result DXGI_ERROR_UNSUPPORTED = code(0x887A0004u);
constexpr Result DXGI_ERROR_DEVICE_REMOVED = code(0x887A0005u);
constexpr Result DXGI_ERROR_DEVICE_HUNG = code(0x887A0006u);
constexpr Result DXGI_ERROR_DEVICE_RESET = code(0x887A0007u);
constexpr Result DXGI_ERROR_WAS_STILL_DRAWING = code(0x887A000Au);
constexpr Result DXGI_ERROR_DRIVER_INTERNAL_ERROR = code(0x887A0020u);

constexpr bool succeeded(Result result) { return result >= 0; }
constexpr bool failed(Result result) { return result < 0; }

// The unsigned value, for "0x%1" style messages.
constexpr std::uint32_t resultBits(Result result) { return static_cast<std::uint32_t>(result); }

} // namespace gpu
