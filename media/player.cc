/*
 * Plays one voice note through a fixed GStreamer chain and reports what happens as events. Opening
 * only builds the chain and attaches a bus watch; the file is not opened until the state is
 * raised, and the outcome of that comes back through onBus. GStreamer has to be initialised before
 * a player is opened or an output is looked for.
 */
#include <gst/gst.h>

#include <mutex>
#include <string>

#include "imaging/error_text.h"
#include "media/morvane_media.h"

struct MorvanePlayer {
  GstElement* pipeline = nullptr;
  guint bus_watch = 0;
  MorvanePlayerEventFunc event = nullptr;
  void* user_data = nullptr;
};

namespace {

// morvane_player_set_state casts the public states straight to GstState, so the values have to
// match.
static_assert(MORVANE_PLAYER_READY == static_cast<int>(GST_STATE_READY) &&
              MORVANE_PLAYER_PAUSED == static_cast<int>(GST_STATE_PAUSED) &&
              MORVANE_PLAYER_PLAYING == static_cast<int>(GST_STATE_PLAYING));

gboolean onBus(GstBus*, GstMessage* message, gpointer data) {
  auto* player = static_cast<MorvanePlayer*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    // Posted when the pipeline has prerolled. A flushing seek makes it preroll again, so a rewind
    // can bring this event once more.
    case GST_MESSAGE_ASYNC_DONE:
      player->event(player->user_data, MORVANE_PLAYER_LOADED, nullptr);
      break;
    case GST_MESSAGE_DURATION_CHANGED:
      player->event(player->user_data, MORVANE_PLAYER_DURATION, nullptr);
      break;
    case GST_MESSAGE_EOS:
      player->event(player->user_data, MORVANE_PLAYER_ENDED, nullptr);
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      const std::string why = error != nullptr ? error->message : "the voice note failed";
      g_clear_error(&error);
      player->event(player->user_data, MORVANE_PLAYER_FAILED, why.c_str());
      break;
    }
    default:
      break;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

// A sound server or card lists an output when there is one.
int morvane_audio_output_present(void) {
  static std::once_flag once;
  static bool found = false;
  // The first answer is kept for the life of the process; a monitor that does not start counts as
  // no output.
  std::call_once(once, [] {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    if (gst_device_monitor_start(monitor)) {
      GList* devices = gst_device_monitor_get_devices(monitor);
      found = devices != nullptr;
      g_list_free_full(devices, gst_object_unref);
      gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
  });
  return found ? 1 : 0;
}

// One fixed chain for the recorder's notes (AAC in an MP4 container), not every demuxer and
// decoder installed.
MorvanePlayer* morvane_player_open(const char* path, int speakers, MorvanePlayerEventFunc event,
                                   void* user_data, char* error, size_t error_size) {
  const std::string description =
      std::string(
          "filesrc name=source ! qtdemux name=demux demux. ! queue ! aacparse ! "
          "avdec_aac ! audioconvert ! audioresample ! ") +
      (speakers != 0 ? "autoaudiosink" : "fakesink sync=true");
  GError* failure = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &failure);
  // gst_parse_launch can return a partial pipeline together with an error, so both are released.
  if (failure != nullptr) {
    morvane::failWith(failure->message, error, error_size);
    g_clear_error(&failure);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return nullptr;
  }
  gst_object_ref_sink(pipeline);
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
  // Set as a property instead of being written into the description, so spaces or quotes in the
  // path need no escaping.
  g_object_set(source, "location", path, nullptr);
  gst_object_unref(source);
  auto* player = new MorvanePlayer{pipeline, 0, event, user_data};
  GstBus* bus = gst_element_get_bus(pipeline);
  player->bus_watch = gst_bus_add_watch(bus, onBus, player);
  gst_object_unref(bus);
  return player;
}

// A change that goes on in the background also gives 0; if it fails later, onBus reports
// MORVANE_PLAYER_FAILED.
int morvane_player_set_state(MorvanePlayer* player, MorvanePlayerState state) {
  return gst_element_set_state(player->pipeline, static_cast<GstState>(state)) ==
                 GST_STATE_CHANGE_FAILURE
             ? -1
             : 0;
}

void morvane_player_rewind(MorvanePlayer* player) {
  gst_element_seek_simple(player->pipeline, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
}

int morvane_player_query(MorvanePlayer* player, int duration, int64_t* ms) {
  gint64 value = 0;
  const bool ok = duration != 0
                      ? gst_element_query_duration(player->pipeline, GST_FORMAT_TIME, &value)
                      : gst_element_query_position(player->pipeline, GST_FORMAT_TIME, &value);
  // GStreamer counts in nanoseconds: 1500000000 becomes 1500 ms. On failure ms is left as it was.
  if (!ok || value < 0) return -1;
  *ms = value / GST_MSECOND;
  return 0;
}

void morvane_player_free(MorvanePlayer* player) {
  if (player == nullptr) return;
  // The watch goes first, so onBus is not called with a player that has been deleted.
  if (player->bus_watch != 0) g_source_remove(player->bus_watch);
  gst_element_set_state(player->pipeline, GST_STATE_NULL);
  gst_object_unref(player->pipeline);
  delete player;
}
