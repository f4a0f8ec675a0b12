/*
 * Uploads one quad covering the viewport, as two triangles, into a buffer and records its vertex
 * layout in a vertex array.
 */
#include "app/screen_quad.h"

#include <GL/glew.h>

namespace {

// Two triangles: x, y in clip space, then u, v.
constexpr float kQuad[24] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1};

}  // namespace

void buildScreenQuad(unsigned& vao, unsigned& vbo) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Each vertex is four floats (16 bytes): attribute 0 takes x, y from byte 0, and attribute 1
    // takes u, v from byte 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glBindVertexArray(0);
}
