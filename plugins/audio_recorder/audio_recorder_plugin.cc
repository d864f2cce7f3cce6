// Records the microphone to AAC-LC in an .m4a file with GStreamer. The capture source is always an
// explicit device: with no microphone the answer is the error "no-microphone", never a silent
// file or a test tone from an automatic fallback.
#include "audio_recorder/audio_recorder_plugin.h"

#include <glib/gstdio.h>
#include <gst/gst.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "morvane_plugins/channels.h"
#include "morvane_plugins/plugin_call.h"

namespace {

using morvane::plugins::respondJson;

// Both limits are five seconds, in different units: g_timeout_add takes milliseconds, GStreamer
// takes nanoseconds.
constexpr guint kStopTimeoutMs = 5000;
constexpr GstClockTime kStartTimeout = 5 * GST_SECOND;

// Returns a new source element for the first listed device that is not an output's monitor, or
// null with `error` set. The caller puts it in a pipeline, which then owns it.
GstElement* find_microphone(GError** error) {
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  GList* devices = nullptr;
  if (gst_device_monitor_start(monitor)) {
    devices = gst_device_monitor_get_devices(monitor);
    // The list holds its own references to the devices, so it can still be read after the monitor
    // has stopped.
    gst_device_monitor_stop(monitor);
  }
  GstElement* source = nullptr;
  for (GList* l = devices; l != nullptr && source == nullptr; l = l->next) {
    GstDevice* device = GST_DEVICE(l->data);
    GstStructure* properties = gst_device_get_properties(device);
    // A sound server lists the monitor of each output among its sources: recording it would give
    // silence, not the room.
    const gchar* device_class =
        properties != nullptr ? gst_structure_get_string(properties, "device.class") : nullptr;
    // g_strcmp0 accepts null, so a device that states no class counts as a microphone. If its
    // element cannot be created, source stays null and the loop tries the next device.
    if (g_strcmp0(device_class, "monitor") != 0) {
      source = gst_device_create_element(device, "microphone");
    }
    if (properties != nullptr) gst_structure_free(properties);
  }
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  if (source == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No microphone was found");
  }
  return source;
}

// Atomic because the worker thread loads it while another thread may be exchanging it.
std::atomic<AudioRecorderSourceFactory> source_factory{find_microphone};

// The state of one channel's recorder, touched only by the callbacks and handlers, not by the
// worker. Idle means no pipeline and `starting` false; a set pipeline means recording; `stopping`
// is set only while a pipeline is, and holds a reference to the call that still needs its answer.
struct Recorder {
  GstElement* pipeline = nullptr;
  std::string path;
  guint bus_watch = 0;
  bool starting = false;
  MeMethodCall* stopping = nullptr;  // the stop call waiting for the muxer to finish
  guint stop_timeout = 0;
  std::string failure;  // an error the pipeline posted while recording, reported by stop
  bool closed = false;  // the channel is gone; a start still in flight is thrown away
};

// What the worker hands back to the main loop.
struct StartJob {
  std::shared_ptr<Recorder> recorder;  // the channel may be torn down while the worker runs
  MeMethodCall* call;
  std::string path;
  int bit_rate;
  int sampling_rate;
  int channels;
  // Owned by the job until start_done moves it to the recorder; if it is still here when the job
  // is freed, free_job shuts it down.
  GstElement* pipeline = nullptr;
  // Empty means that nothing has failed so far; make_element and build_pipeline both test it.
  std::string error_code;
  std::string error_message;
};

// GStreamer requires an element to be back in the NULL state before its last reference goes.
void discard_pipeline(GstElement* pipeline) {
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// Takes down whatever is set and does nothing for the rest, so it can be called in any state. The
// ids are zeroed because a source may be removed only once; a callback that ends its own source
// zeroes the id before it calls this.
void release_pipeline(Recorder* self) {
  if (self->bus_watch != 0) {
    g_source_remove(self->bus_watch);
    self->bus_watch = 0;
  }
  if (self->stop_timeout != 0) {
    g_source_remove(self->stop_timeout);
    self->stop_timeout = 0;
  }
  if (self->pipeline != nullptr) {
    discard_pipeline(self->pipeline);
    self->pipeline = nullptr;
  }
}

std::string pipeline_error(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  // Popping does not wait: it skips other messages and returns null at once if no error has been
  // posted.
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  if (message == nullptr) return "the recording pipeline did not start";
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  std::string text = error != nullptr ? error->message : "the recording pipeline failed";
  g_clear_error(&error);
  gst_message_unref(message);
  return text;
}

// Once one element has failed, later calls return null without trying, so build_pipeline needs a
// single check at the end. If aacparse is missing, for example, mp4mux and filesink are not tried
// and the message names aacparse. The bin owns each element that is added.
GstElement* make_element(StartJob* job, const char* factory, GstElement* bin) {
  if (!job->error_code.empty()) return nullptr;
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (element == nullptr) {
    job->error_code = "recorder-unavailable";
    job->error_message = std::string("the GStreamer element ") + factory + " is not installed";
    return nullptr;
  }
  gst_bin_add(GST_BIN(bin), element);
  return element;
}

// Worker thread: finding the device and bringing the pipeline up may block on the sound server.
void build_pipeline(GTask* task, gpointer source_object, gpointer data, GCancellable* cancellable) {
  auto* job = static_cast<StartJob*>(data);
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    job->error_code = "recorder-unavailable";
    job->error_message = error->message;
    g_error_free(error);
    return;
  }
  GstElement* source = source_factory.load()(&error);
  if (source == nullptr) {
    job->error_code = "no-microphone";
    job->error_message = error != nullptr ? error->message : "No microphone was found";
    g_clear_error(&error);
    return;
  }

  GstElement* pipeline = gst_pipeline_new("voice-recorder");
  // The pipeline takes ownership of the source, so dropping the pipeline on the error paths below
  // releases the source too.
  gst_bin_add(GST_BIN(pipeline), source);
  GstElement* convert = make_element(job, "audioconvert", pipeline);
  GstElement* resample = make_element(job, "audioresample", pipeline);
  GstElement* caps = make_element(job, "capsfilter", pipeline);
  GstElement* encoder = make_element(job, "avenc_aac", pipeline);
  GstElement* parser = make_element(job, "aacparse", pipeline);
  GstElement* muxer = make_element(job, "mp4mux", pipeline);
  GstElement* sink = make_element(job, "filesink", pipeline);
  // The pipeline has not left the NULL state yet, so dropping the reference is enough here.
  if (!job->error_code.empty()) {
    gst_object_unref(pipeline);
    return;
  }
  // Fixes the format that reaches the encoder: audioconvert has to supply the channel count and
  // audioresample the rate, whatever the microphone delivers.
  GstCaps* raw = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, job->sampling_rate,
                                     "channels", G_TYPE_INT, job->channels, nullptr);
  g_object_set(caps, "caps", raw, nullptr);
  gst_caps_unref(raw);
  g_object_set(encoder, "bitrate", job->bit_rate, nullptr);
  g_object_set(sink, "location", job->path.c_str(), nullptr);
  if (!gst_element_link_many(source, convert, resample, caps, encoder, parser, muxer, sink,
                             nullptr)) {
    job->error_code = "record-failed";
    job->error_message = "the recording pipeline could not be linked";
    gst_object_unref(pipeline);
    return;
  }
  // A live pipeline usually changes state in the background, so get_state waits for the outcome.
  // Only an explicit failure is rejected; a change still under way after kStartTimeout is passed
  // on as started.
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
      gst_element_get_state(pipeline, nullptr, nullptr, kStartTimeout) ==
          GST_STATE_CHANGE_FAILURE) {
    job->error_code = "record-failed";
    // Read before the pipeline is discarded. No bus watch is attached yet, so the posted error is
    // still waiting on the bus.
    job->error_message = pipeline_error(pipeline);
    discard_pipeline(pipeline);
    return;
  }
  job->pipeline = pipeline;
}

// Answers the waiting stop call and gives up its reference; `stopping` has to be set on entry. The
// pipeline is shut down before the answer goes out, so the file is already closed when the caller
// receives its path.
void finish_stop(Recorder* self, bool complete) {
  MeMethodCall* call = self->stopping;
  self->stopping = nullptr;
  std::string path = self->path;
  release_pipeline(self);
  if (complete) {
    respondJson(call, path);
  } else {
    me_method_call_respond_error(call, "record-failed", "the recording did not finish in time",
                                 nullptr);
  }
  me_method_call_unref(call);
}

gboolean stop_timed_out(gpointer data) {
  auto* self = static_cast<Recorder*>(data);
  // Returning G_SOURCE_REMOVE ends this timer, so release_pipeline must not remove it as well.
  self->stop_timeout = 0;
  if (self->stopping != nullptr) finish_stop(self, false);
  return G_SOURCE_REMOVE;
}

gboolean bus_message(GstBus* bus, GstMessage* message, gpointer data) {
  auto* self = static_cast<Recorder*>(data);
  // End-of-stream counts only while a stop call waits for it: the muxer has then finished the
  // file.
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS && self->stopping != nullptr) {
    self->bus_watch = 0;  // removed by returning G_SOURCE_REMOVE below
    finish_stop(self, true);
    return G_SOURCE_REMOVE;  // release_pipeline removed the watch already
  }
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    self->failure = error != nullptr ? error->message : "the recording failed";
    g_clear_error(&error);
    g_printerr("[RECORDER] recording failed: %s\n", self->failure.c_str());
    // With a stop call waiting, the error is its answer. Otherwise the text stays in `failure` and
    // the next stop reports it, as there is no call to answer now.
    MeMethodCall* waiting = self->stopping;
    self->stopping = nullptr;
    self->bus_watch = 0;  // removed by returning G_SOURCE_REMOVE below
    release_pipeline(self);
    if (waiting != nullptr) {
      me_method_call_respond_error(waiting, "record-failed", self->failure.c_str(), nullptr);
      me_method_call_unref(waiting);
      // Already reported, so a later stop must not report it again.
      self->failure.clear();
    }
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Runs back on the main loop once the worker is done, and gives the start call its one answer on
// each path.
void start_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<StartJob*>(g_task_get_task_data(G_TASK(result)));
  Recorder* self = job->recorder.get();
  self->starting = false;
  // The channel went away while the worker ran. A pipeline that did start is still in the job, and
  // free_job discards it.
  if (self->closed) {
    me_method_call_respond_error(job->call, "record-failed", "the recorder was closed", nullptr);
    return;
  }
  if (job->pipeline == nullptr) {
    // Only a pipeline that got as far as opening its sink can have left a file behind.
    if (job->error_code == "record-failed") g_remove(job->path.c_str());
    me_method_call_respond_error(job->call, job->error_code.c_str(), job->error_message.c_str(),
                                 nullptr);
    return;
  }
  self->pipeline = job->pipeline;
  // Ownership has moved to the recorder; left set, free_job would shut down the running recording.
  job->pipeline = nullptr;
  self->path = job->path;
  self->failure.clear();
  GstBus* bus = gst_element_get_bus(self->pipeline);
  // The bus keeps messages until they are read, so an error posted between the worker's start and
  // this line still reaches bus_message.
  self->bus_watch = gst_bus_add_watch(bus, bus_message, self);
  gst_object_unref(bus);
  respondJson(job->call, nullptr);
}

// Called by the task when it drops its data, after start_done has run; releases the call reference
// taken in start.
void free_job(gpointer data) {
  auto* job = static_cast<StartJob*>(data);
  if (job->pipeline != nullptr) discard_pipeline(job->pipeline);
  me_method_call_unref(job->call);
  delete job;
}

// Gives the fallback for a missing member, a value that is not an integer, and zero or less: for
// bitRate, 96000 is kept, while 0 and the string "96000" both give 128000.
int int_member(const nlohmann::json& args, const char* name, int fallback) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_number_integer()) return fallback;
  int value = it->get<int>();
  return value > 0 ? value : fallback;
}

void start(const std::shared_ptr<Recorder>& recorder, MeMethodCall* call,
           const nlohmann::json& args) {
  Recorder* self = recorder.get();
  auto path = morvane::plugins::requireString(call, args, "path");
  if (!path) return;
  if (path->empty()) {
    me_method_call_respond_error(call, "bad-arguments", "the path is empty", nullptr);
    return;
  }
  // `starting` covers the time when the worker is still building and no pipeline is set, so two
  // starts cannot run side by side.
  if (self->starting || self->pipeline != nullptr) {
    me_method_call_respond_error(call, "already-recording", "a recording is already running",
                                 nullptr);
    return;
  }
  self->starting = true;
  // The job shares the recorder and holds its own reference to the call, since both must outlive
  // this function and perhaps the channel.
  auto* job = new StartJob{recorder,
                           me_method_call_ref(call),
                           *path,
                           int_member(args, "bitRate", 128000),
                           int_member(args, "samplingRate", 44100),
                           int_member(args, "numChannels", 2)};
  GTask* task = g_task_new(nullptr, nullptr, start_done, nullptr);
  g_task_set_task_data(task, job, free_job);
  g_task_run_in_thread(task, build_pipeline);
  // The running task keeps its own reference until start_done has been called.
  g_object_unref(task);
}

// Without a pipeline it answers at once, with the kept error if the recording broke off earlier
// and otherwise with null. With one, the answer comes later from finish_stop, bus_message, cancel
// or free_recorder, whichever is first.
void stop(Recorder* self, MeMethodCall* call) {
  if (self->pipeline == nullptr) {
    if (!self->failure.empty()) {
      me_method_call_respond_error(call, "record-failed", self->failure.c_str(), nullptr);
      self->failure.clear();
    } else {
      respondJson(call, nullptr);
    }
    return;
  }
  if (self->stopping != nullptr) {
    me_method_call_respond_error(call, "busy", "the recording is already stopping", nullptr);
    return;
  }
  // The muxer writes the file's index only when end-of-stream reaches it; stopping the pipeline
  // without it leaves a file no player can open.
  self->stopping = me_method_call_ref(call);
  // Limits the wait in case end-of-stream never gets through; release_pipeline removes the timer
  // when the stop ends another way.
  self->stop_timeout = g_timeout_add(kStopTimeoutMs, stop_timed_out, self);
  gst_element_send_event(self->pipeline, gst_event_new_eos());
}

// Throws the recording away, so no end-of-stream is sent. The file is deleted only after the
// pipeline has let go of it, and a stop call that was waiting is answered with null instead of a
// path.
void cancel(Recorder* self, MeMethodCall* call) {
  if (self->pipeline != nullptr) {
    std::string path = self->path;
    MeMethodCall* waiting = self->stopping;
    self->stopping = nullptr;
    release_pipeline(self);
    g_remove(path.c_str());
    if (waiting != nullptr) {
      respondJson(waiting, nullptr);
      me_method_call_unref(waiting);
    }
  }
  self->failure.clear();
  respondJson(call, nullptr);
}

void handle_call(MeMethodCall* call, gpointer user_data) {
  auto& recorder = *static_cast<std::shared_ptr<Recorder>*>(user_data);
  Recorder* self = recorder.get();
  const gchar* method = me_method_call_get_method(call);
  auto args = morvane::plugins::objectArguments(call);
  if (!args) return;
  if (strcmp(method, "hasPermission") == 0) {
    // The desktop has no per-program microphone permission; a missing device is reported by
    // "start" as "no-microphone".
    respondJson(call, true);
  } else if (strcmp(method, "isRecording") == 0) {
    // False as soon as a stop is under way, though the pipeline is still there, and false until a
    // start has completed.
    respondJson(call, self->pipeline != nullptr && self->stopping == nullptr);
  } else if (strcmp(method, "start") == 0) {
    // Gets the shared pointer, not the raw one, because the start job has to keep the recorder
    // alive.
    start(recorder, call, *args);
  } else if (strcmp(method, "stop") == 0) {
    stop(self, call);
  } else if (strcmp(method, "cancel") == 0) {
    cancel(self, call);
  } else {
    me_method_call_respond_not_implemented(call);
  }
}

void free_recorder(gpointer data) {
  auto* holder = static_cast<std::shared_ptr<Recorder>*>(data);
  Recorder* self = holder->get();
  if (self->stopping != nullptr) {
    me_method_call_respond_error(self->stopping, "record-failed", "the recorder was closed",
                                 nullptr);
    me_method_call_unref(self->stopping);
    self->stopping = nullptr;
  }
  release_pipeline(self);
  // A start in flight still shares the recorder, so the object survives the delete below and
  // start_done can read this flag.
  self->closed = true;
  delete holder;
}

}  // namespace

// Returns the previous factory so that the caller can put it back; null restores find_microphone.
// The factory is called on the worker thread, and a null result from it is reported as
// "no-microphone".
AudioRecorderSourceFactory audio_recorder_plugin_set_source_factory(
    AudioRecorderSourceFactory factory) {
  return source_factory.exchange(factory != nullptr ? factory : find_microphone);
}

void audio_recorder_plugin_register_with_registrar(MePluginRegistrar* registrar) {
  // The handler's data is a shared pointer on the heap, which free_recorder deletes; start copies
  // it into each job.
  me_messenger_set_method_handler(
      me_plugin_registrar_get_messenger(registrar), morvane::channels::kAudioRecorder, handle_call,
      new std::shared_ptr<Recorder>(std::make_shared<Recorder>()), free_recorder);
}
