// The implementations of the single-header stb libraries: BMP decoding and resampling.

#include <cstdlib>

#include "contenuto/decodifica.hpp"

namespace {

// stb makes the picture's buffer itself: counted like the decoders' own.
void* alloca_stb(std::size_t byte) {
  velmasta::contenuto::annota_buffer_pixel(byte);
  return std::malloc(byte);
}

}  // namespace

#define STBI_MALLOC(n) alloca_stb(n)
#define STBI_REALLOC(p, n) std::realloc(p, n)
#define STBI_FREE(p) std::free(p)
#define STBI_ASSERT(x) ((void)0)
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBIR_ASSERT(x) ((void)0)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
