#include "platform/gpu/GpuViewWidget.h"
#include "platform/gpu/GpuPrivate.h"

#include <QCoreApplication>
#include <QResizeEvent>

#include <cmath>

namespace gpu {

using namespace detail;

ViewWidget::ViewWidget(QWidget *parent) : QOpenGLWidget(parent)
{
    setFormat(surfaceFormat());
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (framePresented)
            framePresented();
    });
}

ViewWidget::~ViewWidget()
{
    // A subclass is gone by now: its callbacks must not run. It releases in its own
    // destructor.
    disconnect(m_destroyConnection);
    releaseContextObjects();
}

void ViewWidget::update()
{
    m_framePending = false;
    QOpenGLWidget::update();
}

QSize ViewWidget::pixelSize() const
{
    const double ratio = devicePixelRatioF();
    return QSize(std::max(1, int(std::lround(width() * ratio))), std::max(1, int(std::lround(height() * ratio))));
}

void ViewWidget::releaseContextObjects()
{
    if (!m_blitFramebuffer || !context())
        return;
    makeCurrent();
    if (GL *gl = functionsOf(context()))
        gl->glDeleteFramebuffers(1, &m_blitFramebuffer);
    m_blitFramebuffer = 0;
}

// Called again for every new context (a move to another top-level window).
void ViewWidget::initializeGL()
{
    disconnect(m_destroyConnection);
    m_destroyConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        m_framebufferSize = QSize();
        if (releaseResources)
            releaseResources();
        releaseContextObjects();
    });
}

void ViewWidget::resizeEvent(QResizeEvent *event)
{
    // Qt's own arithmetic for the framebuffer's size.
    const QSize device = event->size() * devicePixelRatioF();
    if (isValid() && !event->size().isEmpty() && device == m_framebufferSize) {
        update();
        return;
    }
    QOpenGLWidget::resizeEvent(event);
    // An empty size hides the view inside Qt; the next real size must reach it again.
    m_framebufferSize = isValid() && !event->size().isEmpty() ? device : QSize();
}

void ViewWidget::resizeGL(int, int)
{
    if (resized)
        resized(pixelSize());
}

// Qt posts a window's update request below every other event: a render asked for meanwhile
// (the next step of a drag, an orbit) ran first and replaced the presented frame unseen, so
// that in a view's own interactions about half of the presents never reached the screen while
// the render-rate meter counted them all. Posted again at the normal priority, the request
// comes after what was queued before the present (a layout still settling) and before what
// is asked for after it.
void ViewWidget::composeSoon()
{
    QWidget *top = window();
    if (!top || !isVisible())
        return;
    QCoreApplication::removePostedEvents(top, QEvent::UpdateRequest);
    QCoreApplication::postEvent(top, new QEvent(QEvent::UpdateRequest), Qt::NormalEventPriority);
}

void ViewWidget::paintGL()
{
    if (!m_framePending && renderFrame) {
        m_painting = true;
        renderFrame();
        m_painting = false;
    }
    m_framePending = false;
    showFrontBuffer();
}

// The one vertical flip: rows of our textures run top-down, the widget's framebuffer
// bottom-up.
void ViewWidget::showFrontBuffer()
{
    makeCurrent();
    GL *gl = functionsOf(context());
    if (!gl)
        return;
    const QSize target = pixelSize();
    std::shared_ptr<SwapChainImpl> chain = m_swapChain.lock();
    const GLuint framebuffer = defaultFramebufferObject();
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (!chain || !chain->frontBuffer || chain->presents == 0) {
        const GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
        gl->glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, black);
        return;
    }
    if (GLsync sync = fenceOf(chain->frontFence))
        gl->glWaitSync(sync, 0, GL_TIMEOUT_IGNORED);
    if (!m_blitFramebuffer)
        gl->glCreateFramebuffers(1, &m_blitFramebuffer);
    const TextureImpl &front = *chain->frontBuffer.impl();
    gl->glNamedFramebufferTexture(m_blitFramebuffer, GL_COLOR_ATTACHMENT0, front.name, 0);
    gl->glNamedFramebufferReadBuffer(m_blitFramebuffer, GL_COLOR_ATTACHMENT0);
    const int w = front.desc.width, h = front.desc.height;
    const GLenum filter = (w == target.width() && h == target.height()) ? GL_NEAREST : GL_LINEAR;
    gl->glBlitNamedFramebuffer(m_blitFramebuffer, framebuffer, 0, 0, w, h, 0, target.height(), target.width(), 0,
                               GL_COLOR_BUFFER_BIT, filter);
    gl->glNamedFramebufferTexture(m_blitFramebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
}

} // namespace gpu
