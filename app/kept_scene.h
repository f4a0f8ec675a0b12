// The table scene as it was last drawn, kept in a texture of the target's size: a frame whose scene
// would come out the same (only the pages over it changed) draws it back instead of drawing the
// scene again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class Shader;

class KeptScene {
public:
    KeptScene();
    ~KeptScene();
    KeptScene(KeptScene&&) noexcept;
    KeptScene& operator=(KeptScene&&) noexcept;

    // Copies (and resolves) the whole of `framebuffer` (0: the window's), width x height, as the
    // picture of `key`. Nothing is kept when the driver refuses the copy.
    void take(unsigned framebuffer, int width, int height, uint64_t key);
    // A picture of `key` is kept and can be drawn back.
    bool holds(uint64_t key) const;
    // Draws the kept picture over the whole viewport of the bound framebuffer.
    void draw();
    // What is kept no longer shows the scene.
    void forget() { key_.reset(); }

private:
    bool allocate(int width, int height, unsigned format);

    std::unique_ptr<Shader> shader_;
    unsigned framebuffer_ = 0, texture_ = 0, quadVao_ = 0, quadVbo_ = 0;
    int width_ = 0, height_ = 0;
    unsigned format_ = 0;
    // The driver could not copy into a texture of this size and format: not tried again until
    // either changes.
    bool refused_ = false;
    std::optional<uint64_t> key_;
};
