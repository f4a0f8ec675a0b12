// The quad that covers the whole viewport, with its texture coordinates: what a picture kept in a
// texture (the resolved off-screen scene, the kept scene) is drawn back with.
#pragma once

// Makes the vertex array and its buffer; the caller owns both names.
void buildScreenQuad(unsigned& vao, unsigned& vbo);
