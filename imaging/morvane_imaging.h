/* The picture and text-reading library, lib/libmorvane_imaging.so. Its image and OCR engines
 * (Leptonica, Tesseract, and through them an archive reader, an HTTP client and OpenSSL) cost
 * memory and start-up time that the first screen does not need, so the app loads this library on
 * the first picture it writes or label it reads, never at start. The interface is plain C: the
 * app's own code is not linked into the library, and nothing but these calls crosses between
 * the two.
 *
 * A call that can fail returns 0 when it succeeded and otherwise writes why, as one sentence for
 * the operator, into `error` (cut to `error_size` bytes with its end). */
#ifndef MORVANE_IMAGING_MORVANE_IMAGING_H_
#define MORVANE_IMAGING_MORVANE_IMAGING_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library shows these calls alone. */
#define MORVANE_IMAGING_API __attribute__((visibility("default")))

/* ---- text reading ---- */
typedef struct MorvaneTextReader MorvaneTextReader;

/* One recognised line in reading order, its box in image pixels. `starts_block` is non-zero for
 * the first line of a block; `text` is NULL for a line the engine found but could not give. */
typedef void (*MorvaneTextLineFunc)(void* user_data, int starts_block, const char* text, int left,
                                    int top, int right, int bottom);

/* Starts the engine with its installed English data (about 150 ms); NULL when it cannot. */
MORVANE_IMAGING_API MorvaneTextReader* morvane_text_reader_new(char* error, size_t error_size);
/* Reads the image at `image_path`, calling `line` for each line. Blocking; one call at a time
 * per reader. */
MORVANE_IMAGING_API int morvane_text_reader_read(MorvaneTextReader* reader, const char* image_path,
                                                 MorvaneTextLineFunc line, void* user_data,
                                                 char* error, size_t error_size);
MORVANE_IMAGING_API void morvane_text_reader_free(MorvaneTextReader* reader);

/* ---- pictures ---- */
/* The size of the image at `path` from its header alone, without decoding it. */
MORVANE_IMAGING_API int morvane_image_size(const char* path, int* width, int* height);
/* Reads the image at `source` and writes it to `target` as JPEG at `quality`, scaled down in
 * proportion to fit `max_width` by `max_height` (0 leaves that side unbounded). */
MORVANE_IMAGING_API int morvane_image_write_jpeg(const char* source, const char* target,
                                                 int quality, int max_width, int max_height,
                                                 char* error, size_t error_size);
/* The same for 8-bit grey pixels, `width` by `height`, row after row without padding. */
MORVANE_IMAGING_API int morvane_image_write_gray_jpeg(const unsigned char* pixels, int width,
                                                      int height, const char* target, int quality,
                                                      int max_width, int max_height, char* error,
                                                      size_t error_size);

#ifdef __cplusplus
}
#endif

#endif /* MORVANE_IMAGING_MORVANE_IMAGING_H_ */
