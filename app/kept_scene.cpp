/*
 * Keeps a copy of a drawn scene in a texture so later frames can show it again instead of drawing
 * it anew. take copies a framebuffer's colour into the texture and records a key, holds tells
 * whether the copy still matches a key, and draw puts the texture on a screen quad. Storage is
 * made on the first take and remade when the size or format changes. An incomplete framebuffer or
 * a failed copy sets refused_, and takes then skip copying until allocate succeeds again. take
 * rebinds both framebuffers to the draw binding it found on entry, and draw restores the depth
 * test and blending.
 */
#include "app/kept_scene.h"

#include "app/screen_quad.h"
#include "core/log.h"
#include "render/gl_check.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/shader.h"

#include <GL/glew.h>

namespace {

// A resolving copy needs the same format on both sides: the kept texture takes the source's
// alpha, or none.
unsigned formatOf(unsigned framebuffer) {
    // The default framebuffer is queried at its back buffer, any other at colour attachment 0. It
    // leaves the source bound for reading, and take rebinds afterwards.
    GLint alpha = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, framebuffer == 0 ? GL_BACK_LEFT : GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    return alpha > 0 ? GL_RGBA8 : GL_RGB8;
}

// A lost context has lost the texture's pixels with it.
bool contextLost() {
    // Without the ARB entry point, the context counts as not lost.
    return glGetGraphicsResetStatusARB != nullptr && glGetGraphicsResetStatusARB() != GL_NO_ERROR;
}

}  // namespace

KeptScene::KeptScene() = default;
KeptScene::~KeptScene() = default;
KeptScene::KeptScene(KeptScene&&) noexcept = default;
KeptScene& KeptScene::operator=(KeptScene&&) noexcept = default;

// A framebuffer_ of 0 means nothing has been created yet. Later calls reuse the objects and only
// respecify the texture's storage. The kept framebuffer is left bound for drawing.
bool KeptScene::allocate(int width, int height, unsigned format) {
    if (framebuffer_ == 0) {
        glGenFramebuffers(1, &framebuffer_);
        glGenTextures(1, &texture_);
        buildScreenQuad(quadVao_, quadVbo_);
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Drawn back texel for pixel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    BZ_GL_CHECK();
    width_ = width;
    height_ = height;
    format_ = format;
    refused_ = !complete;
    return complete;
}

void KeptScene::take(unsigned framebuffer, int width, int height, uint64_t key) {
    // Reset first, so a zero size, a refusal or a failed copy leaves holds false for every key.
    key_.reset();
    if (width <= 0 || height <= 0) return;
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    const unsigned format = formatOf(framebuffer);
    const bool sameStorage = framebuffer_ != 0 && width == width_ && height == height_ && format == format_;
    if (!sameStorage && !allocate(width, height, format)) {
        BZ_LOG(LOG_ERROR, "main", "The kept scene's framebuffer is not complete: the scene is drawn every frame");
    }
    if (!refused_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        // The blit obeys the scissor test, so the test is turned off to copy the whole picture,
        // then turned back on if it was set.
        glDisable(GL_SCISSOR_TEST);
        BZ_GL_CHECK();  // what came before is not this copy's
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        const GLenum error = glGetError();
        if (scissor) glEnable(GL_SCISSOR_TEST);
        if (error == GL_NO_ERROR) {
            key_ = key;
        } else {
            refused_ = true;
            BZ_LOG(LOG_ERROR, "main",
                   "The scene could not be copied (GL error " << error << "): it is drawn every frame");
        }
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
    BZ_GL_CHECK();
}

// A matching key is not enough after a context reset, because the texture's pixels are gone.
bool KeptScene::holds(uint64_t key) const { return key_ == key && !contextLost(); }

void KeptScene::draw() {
    // The shader is built on the first draw, and its sampler is pointed at texture unit 0 once.
    if (!shader_) {
        shader_ = std::make_unique<Shader>(kScreenVertexPath, kScreenFragmentPath);
        shader_->use();
        glUniform1i(glGetUniformLocation(shader_->id, "screenTexture"), 0);
    }
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), blend = glIsEnabled(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    shader_->use();
    // Cleared because this draw switched programs, so the model code cannot assume its last
    // program is still in use.
    modelShared().lastProgram = nullptr;
    glBindVertexArray(quadVao_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Six vertices: the two triangles of the screen quad.
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (blend) glEnable(GL_BLEND);
    BZ_GL_CHECK();
}
