/* The picture decoder's implementation, compiled here only in fuzz builds (the others link
 * Debian's libstb, which holds the same code without coverage counters). */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
