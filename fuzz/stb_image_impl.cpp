// stb_image compiled into the picture fuzzer, so its branches carry coverage.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
