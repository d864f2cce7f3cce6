#ifndef MORVANE_PLUGINS_AUDIO_RECORDER_PLUGIN_H_
#define MORVANE_PLUGINS_AUDIO_RECORDER_PLUGIN_H_

#include "morvane_engine/morvane_engine.h"

G_BEGIN_DECLS

// Installs the plugin's method channel handler on the registrar's messenger.
G_MODULE_EXPORT void audio_recorder_plugin_register_with_registrar(MePluginRegistrar* registrar);

// Makes the capture source element of a recording, or returns NULL and sets `error` when there is
// no microphone. Runs on a worker thread. The default looks for a real audio capture device (never
// a monitor of an output, never a test tone).
typedef struct _GstElement GstElement;
typedef GstElement* (*AudioRecorderSourceFactory)(GError** error);

// Replaces the source factory (NULL restores the default); for tests that record a generated
// signal. Returns the previous one.
G_MODULE_EXPORT AudioRecorderSourceFactory
audio_recorder_plugin_set_source_factory(AudioRecorderSourceFactory factory);

G_END_DECLS

#endif  // MORVANE_PLUGINS_AUDIO_RECORDER_PLUGIN_H_
