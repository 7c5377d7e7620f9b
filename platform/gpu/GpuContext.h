#pragma once
// The immediate context of a device: binds resources and states, draws, clears, copies
// and maps. Bound objects are held until they are unbound or clearState runs.
#include "platform/gpu/GpuObjects.h"
#include "platform/gpu/GpuResult.h"

#include <array>
#include <memory>

namespace gpu {

class Context {
public:
    Context() = default;
    explicit Context(std::shared_ptr<detail::DeviceImpl> device) : m_device(std::move(device)) {}
    explicit operator bool() const { return m_device != nullptr; }

    // Input assembler.
    void setInputLayout(const InputLayout &layout);
    void setVertexBuffers(int startSlot, int count, const Buffer *buffers, const std::uint32_t *strides,
                          const std::uint32_t *offsets);
    void setVertexBuffer(int slot, const Buffer &buffer, std::uint32_t stride, std::uint32_t offset);
    void setIndexBuffer(const Buffer &buffer, Format format, std::uint32_t offset);
    void setPrimitiveTopology(PrimitiveTopology topology);

    // Shader stages. Slots are per stage.
    void setShader(ShaderStage stage, const Shader &shader);
    void setVertexShader(const Shader &shader) { setShader(ShaderStage::Vertex, shader); }
    void setGeometryShader(const Shader &shader) { setShader(ShaderStage::Geometry, shader); }
    void setPixelShader(const Shader &shader) { setShader(ShaderStage::Pixel, shader); }
    void setConstantBuffers(ShaderStage stage, int startSlot, int count, const Buffer *buffers);
    void setConstantBuffer(ShaderStage stage, int slot, const Buffer &buffer);
    void setShaderResources(ShaderStage stage, int startSlot, int count, const ShaderResourceView *views);
    void setShaderResource(ShaderStage stage, int slot, const ShaderResourceView &view);
    void setSamplers(ShaderStage stage, int startSlot, int count, const SamplerState *samplers);
    void setSampler(ShaderStage stage, int slot, const SamplerState &sampler);

    // Rasterizer and output merger. A null state is the state's default description.
    void setRasterizerState(const RasterizerState &state);
    void setViewports(int count, const Viewport *viewports);
    void setViewport(const Viewport &viewport) { setViewports(1, &viewport); }
    void setScissorRects(int count, const Rect *rects);
    void setRenderTargets(int count, const RenderTargetView *views, const DepthStencilView &depthStencil);
    void setRenderTarget(const RenderTargetView &view, const DepthStencilView &depthStencil = {})
    {
        setRenderTargets(view ? 1 : 0, &view, depthStencil);
    }
    void setBlendState(const BlendState &state, const std::array<float, 4> &blendFactor = {},
                       std::uint32_t sampleMask = 0xffffffffu);
    void setDepthStencilState(const DepthStencilState &state, std::uint32_t stencilRef = 0);

    // What is bound, so that a pass can save and restore the state it changes.
    InputLayout inputLayout() const;
    Buffer vertexBuffer(int slot, std::uint32_t *stride = nullptr, std::uint32_t *offset = nullptr) const;
    PrimitiveTopology primitiveTopology() const;
    Shader shader(ShaderStage stage) const;
    Buffer constantBuffer(ShaderStage stage, int slot) const;
    ShaderResourceView shaderResource(ShaderStage stage, int slot) const;
    SamplerState sampler(ShaderStage stage, int slot) const;
    RasterizerState rasterizerState() const;
    int viewports(int maxCount, Viewport *viewports) const; // returns the number bound
    BlendState blendState(std::array<float, 4> *blendFactor = nullptr, std::uint32_t *sampleMask = nullptr) const;
    DepthStencilState depthStencilState(std::uint32_t *stencilRef = nullptr) const;
    RenderTargetView renderTarget(int index) const;
    DepthStencilView depthStencilTarget() const;

    // Clears ignore the scissor rectangles and the write masks.
    void clearRenderTargetView(const RenderTargetView &view, const std::array<float, 4> &color);
    void clearDepthStencilView(const DepthStencilView &view, std::uint32_t clearFlags, float depth,
                               std::uint8_t stencil);
    // The same within one rectangle of the view (top-left origin), as Direct3D 11.1's ClearView
    // does for colour views: the rest keeps its values.
    void clearDepthStencilView(const DepthStencilView &view, std::uint32_t clearFlags, float depth,
                               std::uint8_t stencil, const Rect &rect);
    // Every bound colour target cleared where it is drawn, in the same pass as the draws that
    // follow: a software rasteriser then clears each tile just before drawing into it. A
    // clear of its own runs beside the work before the draws instead, so this is for targets
    // drawn into at once and much.
    void clearBoundRenderTargets(const std::array<float, 4> &color);
    // Only inside rect (top-left origin); the rest keeps its values.
    void clearBoundRenderTargets(const std::array<float, 4> &color, const Rect &rect);

    // Draws with no input layout run with no vertex inputs (full-screen passes from the
    // vertex id).
    void draw(std::uint32_t vertexCount, std::uint32_t startVertex);
    void drawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex);
    void drawInstanced(std::uint32_t vertexCountPerInstance, std::uint32_t instanceCount,
                       std::uint32_t startVertex, std::uint32_t startInstance);
    void drawIndexedInstanced(std::uint32_t indexCountPerInstance, std::uint32_t instanceCount,
                              std::uint32_t startIndex, std::int32_t baseVertex, std::uint32_t startInstance);

    // Copies between textures of the same format and sample count; staging textures may be
    // either side (read-back into, upload from).
    void copyResource(const Texture2D &destination, const Texture2D &source);
    void copyResource(const Buffer &destination, const Buffer &source);
    void copySubresourceRegion(const Texture2D &destination, int destinationMip, std::uint32_t x,
                               std::uint32_t y, const Texture2D &source, int sourceMip, const Box *sourceBox);
    void resolveSubresource(const Texture2D &destination, int destinationMip, const Texture2D &source,
                            int sourceMip, Format format);
    // Data rows are rowPitch bytes apart, row 0 at the top of the box.
    void updateSubresource(const Texture2D &texture, int mip, const Box *box, const void *data,
                           std::uint32_t rowPitch);
    void updateSubresource(const Buffer &buffer, const Box *box, const void *data);

    // Dynamic resources map for writing, staging resources for reading and writing. With
    // MapFlag::DoNotWait a staging resource the GPU still writes gives
    // DXGI_ERROR_WAS_STILL_DRAWING instead of waiting.
    Result map(const Texture2D &texture, int mip, MapType type, std::uint32_t flags, MappedSubresource *mapped);
    void unmap(const Texture2D &texture, int mip);
    Result map(const Buffer &buffer, MapType type, std::uint32_t flags, MappedSubresource *mapped);
    void unmap(const Buffer &buffer);

    // Every draw also clipped to rect (top-left origin), on top of the bound state's own
    // scissor, until it is called with null. Clears are not clipped.
    void setDrawClip(const Rect *rect);
    // From begin to end every draw and clear adds to a signature what it draws with: its
    // parameters, the bound states, shaders, inputs and targets, the contents of the bound
    // buffers and pictures. Equal signatures draw the same pixels; the draw clip is not in it.
    void beginDrawSignature();
    std::uint64_t endDrawSignature();

    void generateMips(const ShaderResourceView &view);
    void flush();
    // Unbinds everything and returns every state to its default.
    void clearState();

    void end(const Query &query);
    // S_OK once the GPU passed the query's end, S_FALSE before; flags may hold DoNotFlush.
    Result getData(const Query &query, std::uint32_t flags = 0);

    detail::DeviceImpl *impl() const { return m_device.get(); }
    const std::shared_ptr<detail::DeviceImpl> &shared() const { return m_device; }

private:
    void clearDepthStencil(const DepthStencilView &view, std::uint32_t clearFlags, float depth, std::uint8_t stencil,
                           const Rect *rect);
    void clearBoundTargets(const std::array<float, 4> &color, const Rect *rect);
    std::shared_ptr<detail::DeviceImpl> m_device;
};

namespace GetDataFlag {
enum : std::uint32_t { DoNotFlush = 0x1 };
}

} // namespace gpu
