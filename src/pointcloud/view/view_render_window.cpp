/*
 * Replaces the library's end-of-render copy in the plain case. Only the colour of the render
 * framebuffer is blitted into the display framebuffer; the display buffers then go on to the
 * hardware or current buffer as the blit mode asks, and the frame event is raised.
 */
#include "pointcloud/view/view_render_window.h"

#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>
#include <vtk_glew.h>

vtkStandardNewMacro(ViewRenderWindow);

void ViewRenderWindow::Frame()
{
    // No swap, multisampling, stereo or a framebuffer not yet made goes to the library's Frame.
    if (!SwapBuffers || MultiSamples > 1 || StereoRender || RenderFramebuffer == nullptr ||
        DisplayFramebuffer == nullptr) {
        vtkGenericOpenGLRenderWindow::Frame();
        return;
    }
    vtkOpenGLState* state = GetState();
    state->PushFramebufferBindings();
    DisplayFramebuffer->Bind();
    DisplayFramebuffer->ActivateDrawBuffer(0);
    const int* size = DisplayFramebuffer->GetLastSize();
    state->vtkglViewport(0, 0, size[0], size[1]);
    state->vtkglScissor(0, 0, size[0], size[1]);
    RenderFramebuffer->Bind(GL_READ_FRAMEBUFFER);
    RenderFramebuffer->ActivateReadBuffer(0);
    state->vtkglBlitFramebuffer(0, 0, size[0], size[1], 0, 0, size[0], size[1], GL_COLOR_BUFFER_BIT,
                                GL_NEAREST);
    // The blit was sized to the display framebuffer; the viewport and scissor go back to the
    // window's own size.
    state->vtkglViewport(0, 0, Size[0], Size[1]);
    state->vtkglScissor(0, 0, Size[0], Size[1]);
    state->PopFramebufferBindings();

    if (!UseOffScreenBuffers) {
        if (FrameBlitMode == BlitToHardware) {
            BlitDisplayFramebuffersToHardware();
        }
        if (FrameBlitMode == BlitToCurrent) {
            BlitDisplayFramebuffer();
        }
    }
    InvokeEvent(vtkCommand::WindowFrameEvent, nullptr);
}
