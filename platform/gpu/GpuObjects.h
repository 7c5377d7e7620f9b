#pragma once
// Reference-counted handles to GPU objects. Copies share one object (undo stacks and
// clipboard payloads may keep them); the last handle to go deletes the object, with a
// context of the share group current, whenever and wherever that happens.
#include "platform/gpu/GpuTypes.h"

#include <memory>

namespace gpu {

namespace detail {
struct TextureImpl;
struct BufferImpl;
struct ShaderResourceViewImpl;
struct RenderTargetViewImpl;
struct DepthStencilViewImpl;
struct ShaderImpl;
struct InputLayoutImpl;
struct BlendStateImpl;
struct RasterizerStateImpl;
struct DepthStencilStateImpl;
struct SamplerStateImpl;
struct QueryImpl;
struct SwapChainImpl;
struct DeviceImpl;
} // namespace detail

template <class Impl>
class Handle {
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}
    explicit operator bool() const { return m_impl != nullptr; }
    void reset() { m_impl.reset(); }
    bool operator==(const Handle &other) const { return m_impl == other.m_impl; }
    // For the layer itself.
    Impl *impl() const { return m_impl.get(); }
    const std::shared_ptr<Impl> &shared() const { return m_impl; }

protected:
    std::shared_ptr<Impl> m_impl;
};

class Texture2D : public Handle<detail::TextureImpl> {
public:
    using Handle::Handle;
    Texture2DDesc desc() const; // an empty description for a null handle
    // What the texture holds, as the device's memory usage counts it; 0 for a null handle.
    std::uint64_t byteSize() const;
    // Changes whenever the texture is written through a context; 0 for a null handle. Of a
    // depth-stencil texture, whenever its depth is written; stencilStamp follows its stencil.
    std::uint64_t contentStamp() const;
    std::uint64_t stencilStamp() const;
};

class Buffer : public Handle<detail::BufferImpl> {
public:
    using Handle::Handle;
    BufferDesc desc() const;
};

class ShaderResourceView : public Handle<detail::ShaderResourceViewImpl> {
public:
    using Handle::Handle;
    Texture2D resource() const;
    ShaderResourceViewDesc desc() const;
    // Changes whenever the texture is written through a context; 0 for a null handle.
    std::uint64_t contentStamp() const;
};

class RenderTargetView : public Handle<detail::RenderTargetViewImpl> {
public:
    using Handle::Handle;
    Texture2D resource() const;
    std::uint64_t contentStamp() const;
};

class DepthStencilView : public Handle<detail::DepthStencilViewImpl> {
public:
    using Handle::Handle;
    Texture2D resource() const;
};

class Shader : public Handle<detail::ShaderImpl> {
public:
    using Handle::Handle;
    ShaderStage stage() const;
};

class InputLayout : public Handle<detail::InputLayoutImpl> {
public:
    using Handle::Handle;
};

class BlendState : public Handle<detail::BlendStateImpl> {
public:
    using Handle::Handle;
    BlendDesc desc() const;
};

class RasterizerState : public Handle<detail::RasterizerStateImpl> {
public:
    using Handle::Handle;
    RasterizerDesc desc() const;
};

class DepthStencilState : public Handle<detail::DepthStencilStateImpl> {
public:
    using Handle::Handle;
    DepthStencilDesc desc() const;
};

class SamplerState : public Handle<detail::SamplerStateImpl> {
public:
    using Handle::Handle;
    SamplerDesc desc() const;
};

// An event query: Context::end marks a point in the command stream, Context::getData
// tells whether the GPU has passed it.
class Query : public Handle<detail::QueryImpl> {
public:
    using Handle::Handle;
};

} // namespace gpu
