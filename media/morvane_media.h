/* The camera, barcode and sound library, lib/libmorvane_media.so. Its engines (GStreamer for the
 * camera and the voice-note player, ZXing for the codes in a frame) are not needed by the first
 * screen, so the app loads this library with the first code it decodes, camera it opens or note
 * it plays, never at start. The interface is plain C, as the imaging library's: nothing of the
 * app is linked in, and only these calls cross between the two.
 *
 * A call that can fail writes why into `error` (cut to `error_size` bytes with its end). */
#ifndef MORVANE_MEDIA_MORVANE_MEDIA_H_
#define MORVANE_MEDIA_MORVANE_MEDIA_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library shows these calls alone. */
#define MORVANE_MEDIA_API __attribute__((visibility("default")))

/* ---- codes ---- */
typedef void (*MorvaneCodeFunc)(void* user_data, const char* text);

/* Calls `code` for each valid QR or EAN-13 code in the 8-bit grey picture (`width` by `height`,
 * rows without padding), in the decoder's order. */
MORVANE_MEDIA_API void morvane_decode_codes(const unsigned char* pixels, int width, int height,
                                            MorvaneCodeFunc code, void* user_data);

/* ---- GStreamer ---- */
/* Starts GStreamer once for the program; 0 when it runs. Blocking: call it off the main loop. */
MORVANE_MEDIA_API int morvane_media_init(char* error, size_t error_size);

/* ---- camera ---- */
typedef struct MorvaneCamera MorvaneCamera;

/* One grey frame: `size` bytes, rows padded to four bytes. `pixels` is NULL (and the sizes 0) for
 * a frame whose picture could not be read. */
typedef void (*MorvaneFrameFunc)(void* user_data, const unsigned char* pixels, size_t size,
                                 int width, int height);

/* Opens the video device at `device` and starts its capture in 8-bit grey; NULL when it cannot. */
MORVANE_MEDIA_API MorvaneCamera* morvane_camera_open(const char* device, char* error,
                                                     size_t error_size);
/* Waits up to `timeout_ms` for the next frame and hands it to `frame`: 1 when a frame came, 0 when
 * none did, -1 when the device ended its stream. Blocking; one thread at a time. */
MORVANE_MEDIA_API int morvane_camera_pull(MorvaneCamera* camera, int timeout_ms,
                                          MorvaneFrameFunc frame, void* user_data);
MORVANE_MEDIA_API void morvane_camera_close(MorvaneCamera* camera);

/* ---- sound ---- */
/* Whether the machine has a sound output (looked for once). */
MORVANE_MEDIA_API int morvane_audio_output_present(void);

typedef struct MorvanePlayer MorvanePlayer;

typedef enum {
  MORVANE_PLAYER_LOADED = 1,   /* the file is open and ready to play */
  MORVANE_PLAYER_DURATION = 2, /* its length became known or changed */
  MORVANE_PLAYER_ENDED = 3,    /* it played to its end */
  MORVANE_PLAYER_FAILED = 4,   /* it failed; `message` says why */
} MorvanePlayerEvent;

typedef enum {
  MORVANE_PLAYER_READY = 2,
  MORVANE_PLAYER_PAUSED = 3,
  MORVANE_PLAYER_PLAYING = 4,
} MorvanePlayerState;

/* Events come on the main loop that was the thread's default when the player was opened. */
typedef void (*MorvanePlayerEventFunc)(void* user_data, MorvanePlayerEvent event,
                                       const char* message);

/* A player of the AAC-in-MP4 file at `path`, to the sound device when `speakers` is non-zero and
 * otherwise to a silent output that keeps real time. NULL when its chain cannot be built here. */
MORVANE_MEDIA_API MorvanePlayer* morvane_player_open(const char* path, int speakers,
                                                     MorvanePlayerEventFunc event, void* user_data,
                                                     char* error, size_t error_size);
/* 0 unless the change failed at once. */
MORVANE_MEDIA_API int morvane_player_set_state(MorvanePlayer* player, MorvanePlayerState state);
/* Back to the start. */
MORVANE_MEDIA_API void morvane_player_rewind(MorvanePlayer* player);
/* The length (`duration` non-zero) or the position in milliseconds; 0 when known. */
MORVANE_MEDIA_API int morvane_player_query(MorvanePlayer* player, int duration, int64_t* ms);
/* Stops it; no event comes afterwards. */
MORVANE_MEDIA_API void morvane_player_free(MorvanePlayer* player);

#ifdef __cplusplus
}
#endif

#endif /* MORVANE_MEDIA_MORVANE_MEDIA_H_ */
