// Decoding through libavformat, libavcodec and libswresample.
#include "desktop/decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace moor::desktop {

// The switch has no default, so a value that matches no enumerator comes out as "?".
const char* decodeErrorName(DecodeError e) {
    switch (e) {
        case DecodeError::None: return "ok";
        case DecodeError::NotFound: return "not found";
        case DecodeError::NotAudio: return "not a sound file";
        case DecodeError::NoDecoder: return "no decoder for its codec";
        case DecodeError::Corrupt: return "corrupt";
        case DecodeError::TooLong: return "too long";
    }
    return "?";
}

namespace {

// The containers the game's sounds come in; anything else (playlists, concat scripts,
// image sequences) is never probed, so a sound file cannot make us open other files.
constexpr const char* kFormats = "mp3,mov,aac";
// A run of decoder errors this long means the stream is hopeless.
constexpr int kMaxConsecutiveErrors = 1000;

// The log level is global to the process, so it is set once however many streams are opened, from
// whichever threads.
void quietLibraries() {
    static std::once_flag once;
    // Failures reach the game as one line of ours; the libraries' chatter would repeat it.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

}  // namespace

// The decoding pipeline: packets read from format go into codec, its frames pass through swr into
// scratch, and append() lays them out as stereo in ready, from which read() copies. The library
// objects are owned here and stay null until open() or the first frame makes them, so a State can
// be dropped at any stage of a failed open.
struct StreamDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int outRate = 0;
    int outChannels = 2;  // mono sources resample as mono, then fill both channels
    // MPEG-4 files are padded to whole codec frames; the stream's duration says where
    // the sound ends (mp3's own gapless header is applied by the demuxer).
    std::size_t limit = SIZE_MAX;

    std::vector<float> ready;  // stereo frames converted and not yet handed out
    // Counts stereo frames, so the matching index into ready is twice this.
    std::size_t readyPos = 0;  // in frames
    std::vector<float> scratch;
    // The end comes in stages: flushSent once the demuxer gives no more packets, swrFlushed once
    // the resampler's tail has been asked for, finished once produce() has nothing to add. Frames
    // may still wait in ready after that.
    bool flushSent = false, swrFlushed = false, finished = false;
    // Errors since the last decoded frame; one good frame sets it back to 0.
    int errorRun = 0;
    std::size_t delivered = 0, damaged = 0;

    ~State() {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Runs on the first decoded frame and takes the input format, rate and channels from it.
    // Output is interleaved float at outRate.
    bool initResampler(const AVFrame* f) {
        AVChannelLayout in{};
        // A layout of unspecified order carries only a channel count, so the default layout for
        // that count stands in, with at least one channel.
        if (f->ch_layout.nb_channels > 0 && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&in, &f->ch_layout);
        else
            av_channel_layout_default(&in, std::max(1, f->ch_layout.nb_channels));
        // Sources with more than two channels are mixed down to stereo by the resampler.
        outChannels = in.nb_channels == 1 ? 1 : 2;
        AVChannelLayout out{};
        av_channel_layout_default(&out, outChannels);
        const int rc = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, outRate, &in,
                                           AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        // A channel layout may own memory, so both are released whether or not the allocation
        // worked.
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        return rc >= 0 && swr_init(swr) >= 0;
    }

    // Takes frames, not samples. A negative count is a failed conversion and 0 means the resampler
    // is still holding its input; neither adds anything.
    void append(int count) {
        if (count <= 0) return;
        const std::size_t base = ready.size();
        ready.resize(base + std::size_t(count) * 2);
        float* dst = ready.data() + base;
        if (outChannels == 1) {
            for (int i = 0; i < count; ++i) dst[2 * i] = dst[2 * i + 1] = scratch[std::size_t(i)];
        } else {
            std::copy_n(scratch.data(), std::size_t(count) * 2, dst);
        }
    }

    // A null frame drains what the resampler still holds. produce() passes null only when swr
    // exists, so initResampler never sees it.
    void convert(const AVFrame* f) {
        if (!swr && !initResampler(f)) {
            ++damaged;
            return;
        }
        // An upper bound per channel that counts samples buffered from earlier calls. For a bound
        // of 1000, scratch needs 2000 floats in stereo and 1000 in mono.
        const int cap = swr_get_out_samples(swr, f ? f->nb_samples : 0);
        if (cap <= 0) return;
        scratch.resize(std::size_t(cap) * std::size_t(outChannels));
        // One plane pointer is enough because the output format is interleaved.
        auto* out = reinterpret_cast<uint8_t*>(scratch.data());
        const int n = f ? swr_convert(swr, &out, cap, const_cast<const uint8_t**>(f->extended_data),
                                      f->nb_samples)
                        : swr_convert(swr, &out, cap, nullptr, 0);
        append(n);
    }

    // Decodes until some frames are ready; false at the end of the stream.
    bool produce() {
        while (!finished) {
            // Frames are drained before another packet is read, since one packet may give several
            // frames or none. Only EAGAIN leads on to reading.
            const int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                errorRun = 0;
                convert(frame);
                av_frame_unref(frame);
                // The resampler may keep a whole short frame back, in which case decoding goes on.
                if (!ready.empty()) return true;
                continue;
            }
            if (r == AVERROR_EOF) {
                // Resampling delays some samples; without this last drain the end of the sound
                // would be lost.
                if (swr && !swrFlushed) {
                    swrFlushed = true;
                    convert(nullptr);
                    if (!ready.empty()) return true;
                }
                finished = true;
                break;
            }
            if (r != AVERROR(EAGAIN)) {
                ++damaged;
                // 1000 errors in a row are put up with and the next one ends the stream.
                if (++errorRun > kMaxConsecutiveErrors) finished = true;
                continue;
            }
            if (flushSent) {  // the decoder asks for more after being flushed: it is done
                finished = true;
                break;
            }
            const int got = av_read_frame(format, packet);
            // A read error is treated like the end of the file. The null packet puts the decoder
            // into draining mode, so the frames it still holds come out on the following rounds.
            if (got < 0) {
                flushSent = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            // Packets of other streams, such as a cover picture, are skipped.
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec, packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    ++damaged;
                    if (++errorRun > kMaxConsecutiveErrors) finished = true;
                }
            }
            // Each packet read holds a reference to its data, which must be dropped before the
            // next read, whether or not it was sent.
            av_packet_unref(packet);
        }
        return false;
    }
};

StreamDecoder::StreamDecoder(std::unique_ptr<State> s) : s_(std::move(s)) {}
// Defined here because deleting State needs its full definition.
StreamDecoder::~StreamDecoder() = default;

std::unique_ptr<StreamDecoder> StreamDecoder::open(const std::string& path, int sampleRate,
                                                   DecodeError* error, std::string* detail) {
    quietLibraries();
    // Both out parameters are optional. Returning from a failed step also destroys the State,
    // which frees whatever had been opened so far.
    auto fail = [&](DecodeError e, std::string why) -> std::unique_ptr<StreamDecoder> {
        if (error) *error = e;
        if (detail) *detail = std::move(why);
        return nullptr;
    };
    if (error) *error = DecodeError::None;
    std::error_code ec;
    // The error_code overload does not throw; a directory or an unreadable path counts as not
    // found.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return fail(DecodeError::NotFound, "no such file");

    auto s = std::make_unique<State>();
    s->outRate = sampleRate;
    // Always a plain file, whatever the name looks like ("x:y.mp3" is not a protocol).
    const std::string url = "file:" + std::filesystem::absolute(path, ec).string();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    int rc = avformat_open_input(&s->format, url.c_str(), nullptr, &options);
    // Opening takes out the options it used and leaves the rest in the dictionary, which is still
    // ours to free, on failure too.
    av_dict_free(&options);
    if (rc < 0) return fail(DecodeError::NotAudio, avError(rc));
    rc = avformat_find_stream_info(s->format, nullptr);
    if (rc < 0) return fail(DecodeError::NotAudio, avError(rc));
    const AVCodec* codec = nullptr;
    s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // Must be tested before the general check, because this code is negative as well.
    if (s->stream == AVERROR_DECODER_NOT_FOUND) return fail(DecodeError::NoDecoder, "no decoder");
    if (s->stream < 0) return fail(DecodeError::NotAudio, "no audio stream");
    const AVStream* st = s->format->streams[s->stream];
    s->codec = avcodec_alloc_context3(codec);
    if (!s->codec || avcodec_parameters_to_context(s->codec, st->codecpar) < 0)
        return fail(DecodeError::NoDecoder, "cannot set up the decoder");
    // Tells the decoder the unit of the packet timestamps.
    s->codec->pkt_timebase = st->time_base;
    rc = avcodec_open2(s->codec, codec, nullptr);
    if (rc < 0) return fail(DecodeError::NoDecoder, avError(rc));
    // The demuxer's name is a comma-separated list, hence the substring search. The duration is
    // turned into output frames: 441000 ticks of 1/44100 s at a sampleRate of 48000 give a limit
    // of 480000.
    if (std::string_view(s->format->iformat->name).find("mov") != std::string_view::npos &&
        st->duration != AV_NOPTS_VALUE && st->duration > 0)
        s->limit =
            std::size_t(av_rescale_q(st->duration, st->time_base, AVRational{1, sampleRate}));
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame) return fail(DecodeError::NoDecoder, "out of memory");
    return std::unique_ptr<StreamDecoder>(new StreamDecoder(std::move(s)));
}

// Returns fewer frames than asked for only at the end of the stream or at the limit, which
// decodeFile relies on to stop.
std::size_t StreamDecoder::read(float* out, std::size_t frames) {
    State& s = *s_;
    // With a limit of 100 and 90 delivered, a request for 50 becomes 10. The inner min keeps the
    // unsigned subtraction from wrapping.
    frames = std::min(frames, s.limit - std::min(s.limit, s.delivered));
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t have = s.ready.size() / 2 - s.readyPos;
        if (have > 0) {
            const std::size_t n = std::min(have, frames - done);
            std::copy_n(s.ready.data() + s.readyPos * 2, n * 2, out + done * 2);
            s.readyPos += n;
            done += n;
            continue;
        }
        // Reached only when everything in ready has been handed out, so clearing loses nothing and
        // the buffer is filled again from its start.
        s.ready.clear();
        s.readyPos = 0;
        if (!s.produce()) break;
    }
    s.delivered += done;
    return done;
}

bool StreamDecoder::atEnd() const {
    // The decoder being finished is not enough while converted frames wait in ready. Without a
    // limit this may stay false after the last frame, until another read finds the end.
    return s_->delivered >= s_->limit || (s_->finished && s_->readyPos >= s_->ready.size() / 2);
}

std::size_t StreamDecoder::framesRead() const { return s_->delivered; }
std::size_t StreamDecoder::damagedPackets() const { return s_->damaged; }

// The clip is non-null even on failure, but then may have no samples. A sound that is too long
// keeps what was decoded up to the cut.
DecodeResult decodeFile(const std::string& path, int sampleRate, double maxSeconds) {
    DecodeResult result;
    result.clip = std::make_shared<AudioClip>();
    result.clip->sampleRate = sampleRate;
    auto decoder = StreamDecoder::open(path, sampleRate, &result.error, &result.detail);
    if (!decoder) return result;
    // Counted in frames: 2 s at 48000 give 96000. A negative maxSeconds counts as 0.
    const std::size_t cap = std::size_t(std::max(0.0, maxSeconds) * sampleRate);
    constexpr std::size_t kChunk = 4096;
    std::vector<float>& pcm = result.clip->samples;
    while (true) {
        const std::size_t have = pcm.size() / 2;
        if (have >= cap) {
            // One more frame is asked for, to tell a sound that ends exactly at the cap from one
            // that goes on beyond it.
            float probe[2];
            if (decoder->read(probe, 1) == 1) {
                result.error = DecodeError::TooLong;
                result.detail = "cut at " + std::to_string(int(maxSeconds)) + " s";
            }
            break;
        }
        const std::size_t want = std::min(kChunk, cap - have);
        // Grown to take a full chunk, then trimmed to what arrived, so no silent padding is left
        // at the end.
        pcm.resize((have + want) * 2);
        const std::size_t got = decoder->read(pcm.data() + have * 2, want);
        pcm.resize((have + got) * 2);
        if (got < want) break;
    }
    // With a cap of 0 the samples are empty too, but an error already set to TooLong is kept.
    if (pcm.empty() && result.error == DecodeError::None) {
        result.error = DecodeError::Corrupt;
        result.detail = decoder->damagedPackets() ? "no frame could be decoded" : "no sound in it";
    }
    pcm.shrink_to_fit();
    return result;
}

}  // namespace moor::desktop
