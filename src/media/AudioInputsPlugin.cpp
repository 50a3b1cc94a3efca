// The module behind AudioInputDevices' fallback: Qt Multimedia's list of inputs. Built
// apart and opened only where pactl is missing, so the program does not load Qt
// Multimedia and PulseAudio's client libraries at every start.
#include <QAudioDevice>
#include <QMediaDevices>

extern "C" Q_DECL_EXPORT void orv_list_audio_inputs(void (*add)(void *context, const char *id, const char *name),
                                                    void *context)
{
    for (const QAudioDevice &input : QMediaDevices::audioInputs())
        add(context, input.id().constData(), input.description().toUtf8().constData());
}
