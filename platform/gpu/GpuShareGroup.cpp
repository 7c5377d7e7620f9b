// One share group for every context of the program, and the offscreen context that
// deletes objects whose last handle goes while no context of the group is current.
#include "platform/gpu/GpuPrivate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLVersionFunctionsFactory>

namespace gpu {

QSurfaceFormat surfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 5);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapInterval(0);
    format.setAlphaBufferSize(8);
    return format;
}

void prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(surfaceFormat());
}

namespace detail {
namespace {

struct GroupContext {
    QOpenGLContext *context = nullptr;
    QOffscreenSurface *surface = nullptr;
    bool closed = false;
};

GroupContext &group()
{
    static GroupContext instance;
    return instance;
}

void closeGroup()
{
    GroupContext &g = group();
    if (g.context) {
        // Objects still alive at exit go with the contexts.
        if (QOpenGLContext::currentContext() == g.context)
            g.context->doneCurrent();
        delete g.context;
        delete g.surface;
    }
    g.context = nullptr;
    g.surface = nullptr;
    g.closed = true;
}

bool ensureGroupContext()
{
    GroupContext &g = group();
    if (g.context)
        return true;
    if (g.closed || !qGuiApp || !QOpenGLContext::globalShareContext())
        return false;
    auto *context = new QOpenGLContext;
    context->setFormat(surfaceFormat());
    context->setShareContext(QOpenGLContext::globalShareContext());
    auto *surface = new QOffscreenSurface;
    surface->setFormat(surfaceFormat());
    surface->create();
    if (!context->create() || !surface->isValid()) {
        delete context;
        delete surface;
        return false;
    }
    g.context = context;
    g.surface = surface;
    qAddPostRoutine(closeGroup);
    return true;
}

} // namespace

QOpenGLContext *groupShareContext()
{
    return QOpenGLContext::globalShareContext();
}

GL *functionsOf(QOpenGLContext *context)
{
    return context ? QOpenGLVersionFunctionsFactory::get<GL>(context) : nullptr;
}

void withGroupContext(const std::function<void(GL &)> &fn)
{
    QOpenGLContext *current = QOpenGLContext::currentContext();
    QOpenGLContext *share = groupShareContext();
    if (current && share && QOpenGLContext::areSharing(current, share)) {
        if (GL *gl = functionsOf(current))
            fn(*gl);
        return;
    }
    if (!ensureGroupContext())
        return;
    GroupContext &g = group();
    QSurface *previousSurface = current ? current->surface() : nullptr;
    if (!g.context->makeCurrent(g.surface))
        return;
    if (GL *gl = functionsOf(g.context))
        fn(*gl);
    if (current && previousSurface)
        current->makeCurrent(previousSurface);
    else
        g.context->doneCurrent();
}

std::shared_ptr<void> makeSharedFence(GL &gl)
{
    GLsync sync = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!sync)
        return {};
    // Other contexts only see the fence once the commands before it are flushed.
    gl.glFlush();
    return std::shared_ptr<void>(sync, [](void *object) {
        withGroupContext([object](GL &g) { g.glDeleteSync(static_cast<GLsync>(object)); });
    });
}

GLsync fenceOf(const std::shared_ptr<void> &fence)
{
    return static_cast<GLsync>(fence.get());
}

void drainErrors(GL &gl)
{
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }
}

Result errorResult(GL &gl)
{
    Result result = S_OK;
    for (int i = 0; i < 16; ++i) {
        const GLenum error = gl.glGetError();
        if (error == GL_NO_ERROR)
            break;
        if (error == GL_OUT_OF_MEMORY)
            result = E_OUTOFMEMORY;
        else if (result == S_OK)
            result = error == GL_CONTEXT_LOST ? DXGI_ERROR_DEVICE_REMOVED : E_INVALIDARG;
    }
    return result;
}

} // namespace detail
} // namespace gpu
