// Sound pipelines. Every tool runs in its repeatable mode so that the same manifest gives
// the same bytes: sox -R (fixed noise seed) -D (no dither), ffmpeg bit-exact, no metadata.
#include "assetgen/audio.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "assetgen/spawn.h"

namespace moor::assetgen {

namespace {

// Each sound becomes a series of sox, ffmpeg and, for voices, espeak-ng runs. makeSound picks a
// builder by kind, the builder leaves final.wav in the work directory, and encode turns that into
// the output file. Errors travel up as optional strings: empty means success, and the first
// failure ends the work. Intermediate files have fixed names, so two sounds must not use one work
// directory at the same time. Entries such as "text", "segments" and "tempo" are read without a
// check and must be present.
constexpr const char* kRate = "44100";

// Fixed notation keeps exponents out of the arguments; in seconds, four decimals resolve 0.1 ms.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// Each element becomes one argument, so an effect and its options are separate strings. Anything
// but an array gives no words, and an element that is not a string throws.
std::vector<std::string> words(const Json& list) {
    std::vector<std::string> out;
    if (list.is_array())
        for (const Json& w : list) out.push_back(w.get<std::string>());
    return out;
}

struct Pipeline {
    std::string workDir;
    std::string soundName;

    std::string path(const std::string& file) const { return workDir + "/" + file; }

    // Returns nothing on exit code 0, otherwise a message with the sound, the tool, the code and
    // any output.
    std::optional<std::string> run(const std::vector<std::string>& argv) const {
        ProcessResult r = runProcess(argv);
        if (r.exitCode == 0) return std::nullopt;
        std::string msg =
            soundName + ": " + argv[0] + " failed (exit " + std::to_string(r.exitCode) + ")";
        if (!r.output.empty()) msg += ": " + r.output;
        return msg;
    }

    std::vector<std::string> sox() const { return {"sox", "-R", "-D", "-V1"}; }
};

std::optional<std::string> encode(const Pipeline& p, const Sound& sound, const std::string& wav,
                                  const std::string& outputPath) {
    int kbps = sound.params.value("kbps", sound.kind == SoundKind::Music ? 128 : 64);
    // Bit-exact mode is asked for twice because -fflags acts on the container and -flags:a on the
    // audio encoder.
    std::vector<std::string> argv = {
        "ffmpeg",    "-nostdin",      "-v", "error",   "-y",        "-i",
        wav,         "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a",
        "+bitexact", "-ac",           "1",  "-ar",     kRate};
    if (sound.format == AudioFormat::Mp3) {
        argv.insert(argv.end(),
                    {"-c:a", "libmp3lame", "-b:a", std::to_string(kbps) + "k", "-f", "mp3"});
    } else {
        // -f fixes the container whatever the output's extension; "ipod" is ffmpeg's name for its
        // M4A writer.
        argv.insert(argv.end(), {"-c:a", "aac", "-b:a", std::to_string(kbps) + "k", "-f", "ipod"});
    }
    argv.push_back(outputPath);
    return p.run(argv);
}

// The last shaping pass: the entry's own effects, then a common level.
std::vector<std::string> finish(const Sound& sound) {
    // The entry's effects must precede the gain: gain -n sets the peak of what reaches it, and a
    // later effect would move it again. The default of -2 dB puts the peak at about 0.79 of full
    // scale.
    std::vector<std::string> fx = words(sound.params.value("post", Json::array()));
    double level = sound.params.value("level", -2.0);
    fx.insert(fx.end(), {"gain", "-n", num(level)});
    return fx;
}

std::optional<std::string> makeVoice(const Pipeline& p, const Sound& sound, const Manifest& m,
                                     const std::string& wav) {
    const Json& voice = m.voices[sound.params["voice"].get<std::string>()];
    std::string raw = p.path("speech.wav");
    // Pitch and speed come from the sound, then the voice, then the defaults 50 and 150. Amplitude
    // is the voice's alone.
    std::vector<std::string> speak = {
        "espeak-ng", "-v", voice.value("espeak", std::string("en-us")), "-p",
        std::to_string(sound.params.value("pitch", voice.value("pitch", 50))), "-s",
        std::to_string(sound.params.value("speed", voice.value("speed", 150))), "-a",
        std::to_string(voice.value("amplitude", 140)), "-w", raw,
        // "--" keeps a line that starts with a dash from being read as an option.
        "--", sound.params["text"].get<std::string>()};
    if (auto e = p.run(speak)) return e;
    std::vector<std::string> shape = p.sox();
    // sox applies format options to the file name after them, so these convert the speech to 44.1
    // kHz, mono, 16 bit on output.
    shape.insert(shape.end(), {raw, "-r", kRate, "-c", "1", "-b", "16", wav});
    for (const std::string& w : words(voice.value("sox", Json::array()))) shape.push_back(w);
    for (const std::string& w : finish(sound)) shape.push_back(w);
    // Padding comes last so that no effect before it can trim or colour the silence: 0.03 s in
    // front and 0.10 s behind.
    shape.insert(shape.end(), {"pad", "0.03", "0.10"});
    return p.run(shape);
}

std::optional<std::string> makeEffect(const Pipeline& p, const Sound& sound,
                                      const std::string& wav) {
    // The outer list plays in sequence, and the layers inside one segment sound together.
    const Json& segments = sound.params["segments"];
    std::vector<std::string> segmentFiles;
    for (size_t s = 0; s < segments.size(); ++s) {
        std::vector<std::string> layers;
        for (size_t l = 0; l < segments[s].size(); ++l) {
            std::string file = p.path("s" + std::to_string(s) + "l" + std::to_string(l) + ".wav");
            std::vector<std::string> argv = p.sox();
            // -n is sox's null input: the sound comes from the layer's own effects, such as synth.
            argv.insert(argv.end(), {"-n", "-r", kRate, "-c", "1", "-b", "16", file});
            for (const std::string& w : words(segments[s][l])) argv.push_back(w);
            if (auto e = p.run(argv)) return e;
            layers.push_back(file);
        }
        // sox -m needs at least two inputs, so a single layer is used as it is.
        if (layers.size() == 1) {
            segmentFiles.push_back(layers[0]);
            continue;
        }
        std::string mixed = p.path("s" + std::to_string(s) + ".wav");
        std::vector<std::string> argv = p.sox();
        argv.push_back("-m");
        argv.insert(argv.end(), layers.begin(), layers.end());
        argv.push_back(mixed);
        if (auto e = p.run(argv)) return e;
        segmentFiles.push_back(mixed);
    }
    std::vector<std::string> argv = p.sox();
    // Without -m sox joins its inputs end to end, which needs equal rates and channel counts; the
    // layers were all made with the same ones.
    argv.insert(argv.end(), segmentFiles.begin(), segmentFiles.end());
    argv.push_back(wav);
    for (const std::string& w : finish(sound)) argv.push_back(w);
    return p.run(argv);
}

// A track is a line of notes "C5:1 E5:0.5 R:1", durations in beats; each note is one
// effect chain of a single sox run, and chains play one after another.
std::optional<std::string> makeTrack(const Pipeline& p, const Sound& sound, const Json& track,
                                     double beat, const std::string& file) {
    std::vector<std::string> argv = p.sox();
    argv.insert(argv.end(), {"-n", "-r", kRate, "-c", "1", "-b", "16", file});
    std::vector<std::string> voice = words(track.value("synth", Json::array({"pluck"})));
    std::vector<std::string> noteFx = words(track.value("note_fx", Json::array()));
    double gain = track.value("gain", -6.0);
    std::istringstream notes(track.value("notes", std::string()));
    std::string token;
    bool first = true;
    while (notes >> token) {
        if (token == "|") continue;  // bar line, for reading only
        size_t colon = token.find(':');
        // Without a colon this takes the whole token, and the note lasts one beat.
        std::string name = token.substr(0, colon);
        double beats = 1.0;
        if (colon != std::string::npos) {
            // stod throws both on text that is no number and on one out of range.
            try {
                beats = std::stod(token.substr(colon + 1));
            } catch (...) {
                return sound.name + ": bad note length in \"" + token + "\"";
            }
        }
        // Written as a negation so that NaN is refused along with zero and negative lengths.
        if (!(beats > 0)) return sound.name + ": bad note length in \"" + token + "\"";
        double seconds = beats * beat;
        // A lone ":" starts a new effect chain, so it goes between notes and not before the first.
        if (!first) argv.push_back(":");
        first = false;
        if (name == "R") {
            // The null input is endless silence; a rest is a cut piece of it.
            argv.insert(argv.end(), {"trim", "0", num(seconds)});
            continue;
        }
        // Chords: "C4+E4+G4" sound together, one synth voice per note.
        std::vector<double> freqs;
        std::istringstream chord(name);
        std::string part;
        while (std::getline(chord, part, '+')) {
            auto f = noteFrequency(part);
            if (!f) return sound.name + ": bad note \"" + part + "\"";
            freqs.push_back(*f);
        }
        // One length, then a voice and frequency for each note; synth puts each of them on a
        // channel of its own.
        argv.insert(argv.end(), {"synth", num(seconds)});
        for (double f : freqs) {
            argv.insert(argv.end(), voice.begin(), voice.end());
            argv.push_back(num(f));
        }
        // Mixes the chord's channels down to one; a single note is mono already.
        if (freqs.size() > 1) argv.insert(argv.end(), {"remix", "-"});
        // Short notes get shorter ramps, so attack and release cannot overlap. A note of 0.25 s
        // rises over 0.01 s and falls over 0.125 s.
        double attack = std::min(0.01, seconds / 4), release = std::min(seconds / 2, 0.25);
        argv.insert(argv.end(), {"fade", "t", num(attack), num(seconds), num(release)});
        argv.insert(argv.end(), noteFx.begin(), noteFx.end());
        argv.insert(argv.end(), {"gain", num(gain)});
    }
    // Still true when the line was empty or held only bar lines.
    if (first) return sound.name + ": a track has no notes";
    return p.run(argv);
}

std::optional<std::string> makeMusic(const Pipeline& p, const Sound& sound,
                                     const std::string& wav) {
    // Tempo 120 makes a beat 0.5 s, so "E5:0.5" lasts 0.25 s and a "beats" of 16 cuts the music to
    // 8 s.
    double beat = 60.0 / sound.params["tempo"].get<double>();
    const Json& tracks = sound.params["tracks"];
    std::vector<std::string> files;
    for (size_t i = 0; i < tracks.size(); ++i) {
        std::string file = p.path("track" + std::to_string(i) + ".wav");
        if (auto e = makeTrack(p, sound, tracks[i], beat, file)) return e;
        files.push_back(file);
    }
    std::vector<std::string> argv = p.sox();
    // As with effect layers, mixing needs two files or more.
    if (files.size() > 1) argv.push_back("-m");
    argv.insert(argv.end(), files.begin(), files.end());
    argv.push_back(wav);
    for (const std::string& w : finish(sound)) argv.push_back(w);
    // Effects such as reverb lengthen the sound; a loop must keep its exact length.
    if (sound.params.contains("beats"))
        argv.insert(argv.end(), {"trim", "0", num(sound.params["beats"].get<double>() * beat)});
    return p.run(argv);
}

}  // namespace

// Must agree with the tools the builders run: only makeVoice calls espeak-ng, and encode always
// needs ffmpeg.
std::vector<std::string> toolsFor(const Sound& sound) {
    if (sound.kind == SoundKind::Voice) return {"espeak-ng", "sox", "ffmpeg"};
    return {"sox", "ffmpeg"};
}

std::optional<std::string> makeSound(const Sound& sound, const Manifest& manifest,
                                     const std::string& workDir, const std::string& outputPath) {
    Pipeline p{workDir, sound.name};
    std::string wav = p.path("final.wav");
    std::optional<std::string> error;
    switch (sound.kind) {
        case SoundKind::Voice: error = makeVoice(p, sound, manifest, wav); break;
        case SoundKind::Effect: error = makeEffect(p, sound, wav); break;
        case SoundKind::Music: error = makeMusic(p, sound, wav); break;
    }
    // A failed build returns before encode, so ffmpeg never sees a missing or partial final.wav.
    if (error) return error;
    return encode(p, sound, wav, outputPath);
}

// Takes a capital letter A to G, an optional # or b, and one octave digit from 0 to 8; anything
// else gives no value.
std::optional<double> noteFrequency(const std::string& note) {
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (note.size() < 2 || note[0] < 'A' || note[0] > 'G') return std::nullopt;
    int semitone = kSemitone[note[0] - 'A'];
    size_t i = 1;
    if (note[i] == '#') {
        ++semitone;
        // No wrap at the octave's edge is needed: "Cb4" has semitone -1 and comes out as B3.
        ++i;
    } else if (note[i] == 'b') {
        --semitone;
        ++i;
    }
    // Exactly one character must be left. Testing the length first keeps "C#" from being read past
    // its last character.
    if (i + 1 != note.size() || note[i] < '0' || note[i] > '8') return std::nullopt;
    int octave = note[i] - '0';
    // A stands 9 semitones above C. C4 gives 0 + 0 - 9 = -9, about 261.63 Hz.
    int fromA4 = (octave - 4) * 12 + semitone - 9;
    return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

}  // namespace moor::assetgen
