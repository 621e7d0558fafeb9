// A minimal PNG writer: 8-bit RGB, no interlace, filter "none" on every row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// RGB holds HEIGHT rows of WIDTH * 3 bytes, top row first. Returns an empty string or the error.
std::string WritePng(const std::string &path, int width, int height,
                     const std::vector<uint8_t> &rgb);
