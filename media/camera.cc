/*
 * Captures 8-bit grey frames from a video device through a GStreamer pipeline that ends in an
 * appsink. Opening builds and starts the pipeline, a pull takes one sample from the sink and lends
 * its pixels to the callback, and closing tears the pipeline down. GStreamer has to be initialised
 * with morvane_media_init before a camera is opened.
 */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <string>

#include "imaging/error_text.h"
#include "media/morvane_media.h"

struct MorvaneCamera {
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;
};

int morvane_media_init(char* error, size_t error_size) {
  GError* failure = nullptr;
  if (gst_init_check(nullptr, nullptr, &failure)) return 0;
  const std::string why = failure != nullptr ? failure->message : "GStreamer did not start";
  g_clear_error(&failure);
  return morvane::failWith(why, error, error_size);
}

MorvaneCamera* morvane_camera_open(const char* device, char* error, size_t error_size) {
  // The sink holds one frame and drops the older one when a new frame arrives, so a slow caller
  // gets a recent picture and no backlog; sync=false hands frames over without waiting for the
  // clock.
  const std::string description = std::string("v4l2src device=\"") + device +
                                  "\" ! videoconvert ! video/x-raw,format=GRAY8 ! "
                                  "appsink name=sink max-buffers=1 drop=true sync=false";
  GError* failure = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &failure);
  if (failure != nullptr) {
    morvane::failWith(failure->message, error, error_size);
    g_error_free(failure);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return nullptr;
  }
  auto* camera = new MorvaneCamera{pipeline, gst_bin_get_by_name(GST_BIN(pipeline), "sink")};
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    morvane::failWith("the capture did not start", error, error_size);
    morvane_camera_close(camera);
    return nullptr;
  }
  return camera;
}

int morvane_camera_pull(MorvaneCamera* camera, int timeout_ms, MorvaneFrameFunc frame,
                        void* user_data) {
  GstAppSink* sink = GST_APP_SINK(camera->sink);
  GstSample* sample = gst_app_sink_try_pull_sample(sink, timeout_ms * GST_MSECOND);
  if (sample == nullptr) return gst_app_sink_is_eos(sink) ? -1 : 0;
  // The sample's caps give the size.
  GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  int width = 0;
  int height = 0;
  gst_structure_get_int(caps, "width", &width);
  gst_structure_get_int(caps, "height", &height);
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // The pixels are mapped only while the callback runs, so it has to copy what it wants to keep.
    frame(user_data, map.data, map.size, width, height);
    gst_buffer_unmap(buffer, &map);
  } else {
    frame(user_data, nullptr, 0, 0, 0);
  }
  gst_sample_unref(sample);
  return 1;
}

void morvane_camera_close(MorvaneCamera* camera) {
  if (camera == nullptr) return;
  gst_element_set_state(camera->pipeline, GST_STATE_NULL);
  // gst_bin_get_by_name gave the camera a reference of its own, apart from the pipeline's.
  if (camera->sink != nullptr) gst_object_unref(camera->sink);
  gst_object_unref(camera->pipeline);
  delete camera;
}
