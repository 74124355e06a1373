#pragma once

#include <string>

// The JPEG pictures of the simulated cameras, made once per process.
namespace TSimPictures {

constexpr int Width = 704;
constexpr int Height = 576;
constexpr int Frames = 25;
// Video frame n % Frames: 704x576, the top half a plain colour (RGB 200, 40, 40), the bottom
// half grey with a white bar that moves one step per frame.
const std::string &VideoFrame(int n);
// The plate picture: 160x48, blue.
const std::string &PlatePicture();

} // namespace TSimPictures
