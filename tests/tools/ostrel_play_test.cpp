// ostrel-play as a user meets it: rendered through OpenAL Soft's wave
// backend with --render, and the rendered file measured.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>

#include "support/scenario.h"
#include "support/signal_analysis.h"
#include "support/wav_file.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

// Rate of the input files the tests write; the measurements take the render's rate from its Pcm
// instead.
constexpr int Rate = 44100;
const std::string Player = BuiltProgram("tools/ostrel-play");

class OstrelPlay : public ::testing::Test {
protected:
    // Writes a mono sine into the test's own folder and returns the path, ready to be the player's
    // FILE argument.
    std::string Tone(const std::string& name, double seconds, double frequency = 440.0,
                     double amplitude = 0.5) {
        const std::string path = dir_.File(name);
        WriteWav(path, Sine(frequency, seconds, Rate, 1, amplitude), 1, Rate);
        return path;
    }

    // Appends the input as the last word, so `args` holds options only and is taken by value to be
    // extended. A failing run is recorded with EXPECT, which does not stop the test; that is why
    // several callers assert that there are frames before they measure.
    Played Render(std::vector<std::string> args, const std::string& input) {
        args.push_back(input);
        // The counter gives each render a file name of its own, so a test can make several and
        // compare them.
        Played played =
            RenderWith(Player, dir_.File("render-" + std::to_string(renders_++) + ".wav"), args);
        EXPECT_EQ(played.result.exitCode, 0) << Transcript(played.result);
        return played;
    }

    TempDir dir_;
    int renders_ = 0;
};

// Bytes that are neither text nor the start of any sound format.
std::vector<std::uint8_t> Noise(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // The pattern stays within 0 to 250 and repeats after 251 bytes: 11, 48, 85 and so on. The
    // first byte is then set to 0, so `size` must be at least 1.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 37 + 11) % 251);
    bytes[0] = 0x00;
    return bytes;
}

// Seconds from the start of the render to the first sound.
double Onset(const Pcm& pcm) {
    // The first frame above 0.005 counts as the start. Tests place their windows from here, so
    // silence ahead of the sound does not shift a measurement. A render without sound gives 0.
    const long first = FirstAbove(pcm, 0.005);
    return first < 0 ? 0.0 : static_cast<double>(first) / pcm.rate;
}

struct Side {
    const char* name;
    const char* position;
    // Index of the channel that must be louder: 0 left, 1 right.
    int loudChannel;
};

// googletest finds this by argument-dependent lookup and prints the case with it, in place of the
// raw bytes of the struct.
void PrintTo(const Side& side, std::ostream* out) {
    *out << "--pos " << side.position << ", loud on the "
         << (side.loudChannel == 1 ? "right" : "left");
}

// OstrelPlay is already a fixture, so only the parameter is added, through WithParamInterface;
// TestWithParam would bring in ::testing::Test a second time.
class OstrelPlaySide : public OstrelPlay, public ::testing::WithParamInterface<Side> {};

TEST_P(OstrelPlaySide, PutsTheSoundOnTheSideThatPosAsksFor) {
    const Played played = Render({"--pos", GetParam().position}, Tone("tone.wav", 0.5));
    ASSERT_EQ(played.render.channels, 2);
    const int loud = GetParam().loudChannel;
    const double start = Onset(played.render);
    // The tone lasts 0.5 s; leaving out 0.05 s at each end keeps its edges out of the level.
    const Window tone{start + 0.05, start + 0.45};
    const double asked = Rms(played.render, loud, tone);
    const double other = Rms(played.render, 1 - loud, tone);
    EXPECT_GT(asked, 0.02) << "no sound on the side asked for";
    // 20 dB is a tenfold difference in amplitude. The bound of 1e-9 avoids a division by zero when
    // the other side is silent.
    EXPECT_GT(Decibels(asked / std::max(other, 1e-9)), 20.0);
    EXPECT_NE(played.result.out.find("Rendered into"), std::string::npos) << played.result.out;
}

// Positive X is to the right, positive Y up and negative Z ahead, as OpenAL's listener faces by
// default. The names end up in the test names, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Positions, OstrelPlaySide,
                         ::testing::Values(Side{"Right", "3,0,0", 1}, Side{"Left", "-3,0,0", 0},
                                           Side{"RightAboveAhead", "2,1,-1", 1}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(OstrelPlay, ReverbLeavesATailAfterTheSoundEnds) {
    const std::string tone = Tone("short.wav", 0.4);
    // Straight ahead, so both channels carry the tone; the same place in both renders leaves the
    // effect as the one difference.
    const Played dry = Render({"--pos", "0,0,-1"}, tone);
    const Played wet = Render({"--pos", "0,0,-1", "--effect", "reverb"}, tone);
    ASSERT_GT(dry.render.Frames(), 0u);
    ASSERT_GT(wet.render.Frames(), 0u);

    // The tone ends 0.4 s after its onset. The window opens 0.2 s later and lasts 0.5 s, so in a
    // dry render it lies in silence, and what a wet render holds there is the reverb.
    const auto tail = [](const Pcm& pcm) {
        const double end = Onset(pcm) + 0.4;
        return Window{end + 0.2, end + 0.7};
    };
    const double dryTail = std::max(Rms(dry.render, 0, tail(dry.render)),
                                    Rms(dry.render, 1, tail(dry.render)));
    const double wetTail = std::max(Rms(wet.render, 0, tail(wet.render)),
                                    Rms(wet.render, 1, tail(wet.render)));
    EXPECT_LT(dryTail, 1e-4) << "the dry render should be silent after the tone";
    EXPECT_GT(wetTail, 2e-3) << "no reverb tail";
    // The reverb's tail is kept in the file: the render lasts beyond the tone.
    EXPECT_GT(wet.render.Seconds(), dry.render.Seconds() + 1.0);
}

TEST_F(OstrelPlay, GainScalesTheRenderedLevel) {
    const std::string tone = Tone("tone.wav", 0.4);
    // The others are compared with this render rather than with an absolute number, which cancels
    // whatever the output path does to them alike.
    const Played full = Render({}, tone);
    const Played quarter = Render({"--gain", "0.25"}, tone);
    const Played joined = Render({"--gain=0.25"}, tone);
    const auto level = [](const Pcm& pcm) {
        const double start = Onset(pcm);
        return Rms(pcm, 0, {start + 0.05, start + 0.35});
    };
    // A gain of 0.25 is about -12 dB, and 1 dB either way is accepted.
    EXPECT_NEAR(Decibels(level(quarter.render) / level(full.render)), Decibels(0.25), 1.0);
    EXPECT_NEAR(Decibels(level(joined.render) / level(full.render)), Decibels(0.25), 1.0)
        << "--gain=0.25 is --gain 0.25";
}

// A render whose mix reaches full scale says so, and the gain it proposes
// renders without clipping; one that stays below says nothing.
TEST_F(OstrelPlay, AClippedRenderWarnsAndProposesAGainThatFits) {
    const std::string tone = Tone("tone.wav", 0.6);
    const Played quiet = Render({"--gain", "0.5"}, tone);
    EXPECT_EQ(quiet.result.err, "");

    const Played loud = Render({"--gain", "8"}, tone);
    const std::string warning = "ostrel-play: warning: ";
    ASSERT_EQ(loud.result.ErrLines().size(), 1u) << Transcript(loud.result);
    EXPECT_EQ(loud.result.err.rfind(warning, 0), 0u) << loud.result.err;
    EXPECT_NE(loud.result.err.find("% of the samples are clipped; try --gain "), std::string::npos)
        << loud.result.err;
    const double share = std::stod(loud.result.err.substr(loud.result.err.rfind(": ") + 2));
    EXPECT_GT(share, 10.0) << "a sine eight times too loud is clipped most of the time";
    const std::string proposed = loud.result.err.substr(loud.result.err.rfind(' ') + 1);
    ASSERT_GT(std::stod(proposed), 0.0) << loud.result.err;
    ASSERT_LT(std::stod(proposed), 8.0) << loud.result.err;

    const Played fitted = Render({"--gain", proposed.substr(0, proposed.size() - 1)}, tone);
    EXPECT_EQ(fitted.result.err, "") << "the proposed gain still clips";
    EXPECT_GT(Rms(fitted.render, 0), 0.3) << "the proposed gain is far quieter than needed";
}

// The first frame at which channel `channel` exceeds `threshold`; -1 if none.
long ChannelOnset(const Pcm& pcm, int channel, double threshold) {
    for (std::size_t frame = 0; frame * pcm.channels < pcm.samples.size(); ++frame) {
        if (std::abs(pcm.samples[frame * pcm.channels + channel]) > threshold)
            return static_cast<long>(frame);
    }
    return -1;
}

// With HRTF a sound ahead on the left reaches the right ear later, as a head
// delays it (some 0.3 to 0.8 ms); panned without it, both channels start
// together. Piped, the status line says which mix it is.
TEST_F(OstrelPlay, HrtfOnDelaysTheFarEarAndOffDoesNot) {
    const std::string tone = Tone("tone.wav", 0.4, 1000.0);
    struct Case {
        const char* hrtf;
        long minDelay, maxDelay;  // frames at 44.1 kHz by which the right ear lags
    };
    for (const Case& mix : {Case{"on", 5, 40}, Case{"off", 0, 1}}) {
        SCOPED_TRACE(mix.hrtf);
        const Played played = Render({"--hrtf", mix.hrtf, "--pos", "-1,0,-1"}, tone);
        EXPECT_EQ(played.result.err, "");
        EXPECT_NE(played.result.out.find(std::string("hrtf ") + mix.hrtf), std::string::npos)
            << played.result.out;
        const long left = ChannelOnset(played.render, 0, 0.005);
        const long right = ChannelOnset(played.render, 1, 0.005);
        ASSERT_GE(left, 0);
        ASSERT_GE(right, 0);
        EXPECT_GE(right - left, mix.minDelay);
        EXPECT_LE(right - left, mix.maxDelay);
    }
}

TEST_F(OstrelPlay, HrtfTakesOnOrOff) {
    ToolCommand command;
    command.args = {Player, "--hrtf", "yes", Tone("tone.wav", 0.1)};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 2) << Transcript(result);
    EXPECT_EQ(result.err.rfind("ostrel-play: --hrtf takes on or off, not 'yes'", 0), 0u)
        << result.err;
}

// A render through the loopback device mixes the same scene as one through
// the wave backend in real time: the same levels on each channel (to 0.1 dB)
// and the same length of sound (to 10 ms), placed and through an effect too.
TEST_F(OstrelPlay, AFastRenderHoldsTheSoundOfARealTimeRender) {
    const std::string tone = Tone("tone.wav", 1.5, 440.0, 0.3);
    const std::vector<std::vector<std::string>> scenes = {
        {}, {"--pos", "1,0,-2"}, {"--effect", "reverb", "--pos", "-1,0,-2"}};
    for (const std::vector<std::string>& scene : scenes) {
        SCOPED_TRACE(scene.empty() ? std::string("dry") : scene.front());
        std::vector<std::string> realtime = scene;
        realtime.insert(realtime.begin(), "--realtime");
        const Played fast = Render(scene, tone);
        const Played slow = Render(realtime, tone);
        ASSERT_GT(fast.render.Frames(), 0u);
        ASSERT_GT(slow.render.Frames(), 0u);
        // The wave backend starts writing when the device opens, before the
        // sound starts: each render is measured from its own first sound.
        const double threshold = 0.002;
        const auto span = [&](const Pcm& pcm) {
            const double first = static_cast<double>(FirstAbove(pcm, threshold)) / pcm.rate;
            const double last = static_cast<double>(LastAbove(pcm, threshold)) / pcm.rate;
            return std::make_pair(first, last);
        };
        const auto [fastStart, fastEnd] = span(fast.render);
        const auto [slowStart, slowEnd] = span(slow.render);
        EXPECT_NEAR(fastEnd - fastStart, slowEnd - slowStart, 0.010);
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const double length = std::min(fastEnd - fastStart, slowEnd - slowStart);
            const double fastLevel = Rms(fast.render, channel, {fastStart, fastStart + length});
            const double slowLevel = Rms(slow.render, channel, {slowStart, slowStart + length});
            ASSERT_GT(slowLevel, 0.001);
            EXPECT_NEAR(Decibels(fastLevel / slowLevel), 0.0, 0.1);
        }
    }
}

struct FilterCase {
    const char* filter;
    bool cutsLow;
    bool cutsHigh;
};

void PrintTo(const FilterCase& filter, std::ostream* out) {
    *out << "--filter " << filter.filter << (filter.cutsLow ? ", cuts" : ", keeps") << " 100 Hz"
         << (filter.cutsHigh ? ", cuts" : ", keeps") << " 10 kHz";
}

class OstrelPlayFilter : public OstrelPlay, public ::testing::WithParamInterface<FilterCase> {};

// Two tones at once, 100 Hz and 10 kHz: the filter's defaults halve the
// gain of the bands it cuts (-6 dB) and leave the others.
TEST_P(OstrelPlayFilter, CutsTheBandsOfItsKind) {
    // Two tones of amplitude 0.25 add up to 0.5 at most, well within full scale, so clipping
    // cannot add other frequencies.
    std::vector<float> samples = Sine(100.0, 0.5, Rate, 1, 0.25);
    const std::vector<float> high = Sine(10000.0, 0.5, Rate, 1, 0.25);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += high[i];
    const std::string input = dir_.File("two-tones.wav");
    WriteWav(input, samples, 1, Rate);

    const Played plain = Render({}, input);
    const Played filtered = Render({"--filter", GetParam().filter}, input);
    // The change at one frequency, in dB, from the plain to the filtered render. Each is timed
    // from its own onset, and the 0.3 s window holds whole cycles of both tones: 30 at 100 Hz and
    // 3000 at 10 kHz.
    const auto change = [&](double frequency) {
        const auto level = [&](const Pcm& pcm) {
            const double start = Onset(pcm);
            return ToneLevel(pcm, 0, frequency, {start + 0.1, start + 0.4});
        };
        return Decibels(level(filtered.render) / level(plain.render));
    };
    const double low = change(100.0);
    const double highChange = change(10000.0);
    // The expected cut is about -6 dB. A limit of -3 dB leaves room for error, and a band that
    // meets it cannot also pass as kept, which allows 1.5 dB either way.
    if (GetParam().cutsLow)
        EXPECT_LT(low, -3.0);
    else
        EXPECT_NEAR(low, 0.0, 1.5);
    if (GetParam().cutsHigh)
        EXPECT_LT(highChange, -3.0);
    else
        EXPECT_NEAR(highChange, 0.0, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OstrelPlayFilter,
                         ::testing::Values(FilterCase{"lowpass", false, true},
                                           FilterCase{"highpass", true, false},
                                           FilterCase{"bandpass", true, true}),
                         [](const auto& named) { return std::string(named.param.filter); });

// The floor of the measure below: two dry renders of the same file are the
// same frame for frame, so whatever an effect adds stands out.
TEST_F(OstrelPlay, DryRendersOfOneFileAreIdentical) {
    const std::string tone = Tone("tone.wav", 0.3, 3000.0);
    const Played dry = Render({}, tone);
    const Played again = Render({}, tone);
    ASSERT_GT(dry.render.Frames(), 0u);
    EXPECT_LT(AlignedDifferenceDb(dry.render, again.render, 0.3 + 1.0), -100.0);
}

struct EffectCase {
    const char* option;
    double atLeastDb;  // what the effect adds, at the least
};

void PrintTo(const EffectCase& c, std::ostream* out) { *out << "--effect " << c.option; }

class OstrelPlayEffect : public OstrelPlay, public ::testing::WithParamInterface<EffectCase> {};

// Every effect the tool offers changes what is heard, by at least a level
// about 10 dB under what OpenAL Soft 1.19.1 adds for a 3 kHz tone (the
// measure's floor is the test before). 3 kHz rather than 440 Hz: the EAX reverb as the
// library sets it up (LF gain 0 below 250 Hz) adds only -65 dB at 440 Hz,
// -32 dB at 3 kHz.
TEST_P(OstrelPlayEffect, PlaysThroughEveryEffectItOffers) {
    const std::string tone = Tone("tone.wav", 0.3, 3000.0);
    const Played dry = Render({}, tone);
    const Played wet = Render({"--effect", GetParam().option}, tone);
    ASSERT_GT(dry.render.Frames(), 0u);
    ASSERT_GT(wet.render.Frames(), 0u);
    EXPECT_GT(Rms(wet.render, 0), 0.005) << "nothing was heard";
    // Over the tone and the second after it; the dry path cancels.
    EXPECT_GT(AlignedDifferenceDb(dry.render, wet.render, 0.3 + 1.0), GetParam().atLeastDb)
        << "the effect changed too little";
}

// The bounds compare energies: -4 dB asks for about 40% of the dry tone's, -43 dB for about
// 1/20,000 of it.
INSTANTIATE_TEST_SUITE_P(Kinds, OstrelPlayEffect,
                         ::testing::Values(EffectCase{"reverb", -26.0},
                                           EffectCase{"eaxreverb", -43.0},
                                           EffectCase{"chorus", -4.0}, EffectCase{"echo", -4.0},
                                           EffectCase{"pitch", -11.0},
                                           EffectCase{"distortion", -30.0}),
                         [](const auto& named) { return std::string(named.param.option); });

// Estimates the frequency of the loudest channel in a window from its zero
// crossings, interpolated between samples.
double Frequency(const Pcm& pcm, int channel, Window window) {
    // Times become frame numbers, and the end is cut to the render's length. The caller picks the
    // channel.
    const auto from = static_cast<std::size_t>(window.start * pcm.rate);
    const auto to = std::min(pcm.Frames(), static_cast<std::size_t>(window.end * pcm.rate));
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double a = pcm.At(i - 1, channel);
        const double b = pcm.At(i, channel);
        // Only upward crossings count, one for each cycle of a tone. With a = -0.2 and b = 0.6, a
        // / (a - b) is 0.25, so the crossing lies a quarter of a frame after i - 1.
        if (a < 0.0 && b >= 0.0) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    // A single crossing spans no period: first would equal last, and the division below would be
    // by zero.
    if (crossings < 2) return 0.0;
    // n crossings enclose n - 1 periods: 300 of them spread over 0.299 s give 299 / 0.299 = 1000
    // Hz.
    return (crossings - 1) / ((last - first) / pcm.rate);
}

TEST_F(OstrelPlay, OrbitGoesRoundTheListenerWithDoppler) {
    // One lap takes 4 s and starts on the right: right side coming nearer
    // at first, left side going away two seconds later.
    const Played played = Render({"--orbit", "8"}, Tone("long.wav", 2.4, 1000.0));
    ASSERT_GT(played.render.Frames(), 0u);
    const double start = Onset(played.render);
    // The windows are centred 0.2 s and 2 s after the onset, the second at half of the 4 s lap. It
    // ends at 2.15 s, inside the 2.4 s tone.
    const Window early{start + 0.05, start + 0.35};
    const Window late{start + 1.85, start + 2.15};
    EXPECT_GT(Rms(played.render, 1, early), 2.0 * Rms(played.render, 0, early))
        << "not on the right at first";
    EXPECT_GT(Rms(played.render, 0, late), 2.0 * Rms(played.render, 1, late))
        << "not on the left after half a lap";

    // Pitch is read from the channel expected to be louder at the time. The bounds lie 3 Hz either
    // side of the 1000 Hz tone.
    const double approaching = Frequency(played.render, 1, early);
    const double receding = Frequency(played.render, 0, late);
    EXPECT_GT(approaching, 1003.0) << "no rise in pitch while coming nearer";
    EXPECT_LT(receding, 997.0) << "no fall in pitch while going away";
}

struct BadInput {
    std::vector<std::string> args;  // "FILE" is the good tone, "DIR" a folder
    // 2 for a command line the player refuses, 1 for a file it cannot play.
    int exitCode;
    std::string says;
};

TEST_F(OstrelPlay, BadInputGivesOneLineAndAFailingStatus) {
    const std::string good = Tone("good.wav", 0.2);
    const std::string garbage = dir_.File("garbage.wav");
    WriteFile(garbage, Noise(4000));
    // A pipe no one writes to: the tool says what it is instead of waiting.
    const std::string fifo = dir_.File("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string garbageMp3 = dir_.File("garbage.mp3");
    WriteFile(garbageMp3, Noise(4000));
    const std::string textWav = dir_.File("notes.wav");
    WriteFile(textWav, {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string emptyOgg = dir_.File("empty.ogg");
    WriteFile(emptyOgg, {});
    const std::string text = dir_.File("notes.txt");
    WriteFile(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string missing = dir_.File("missing.wav");
    const std::string render = dir_.File("bad-render.wav");
    // A picture and a document under sound names: their first bytes say so.
    const std::string pngOgg = dir_.File("cover.ogg");
    WriteFile(pngOgg,
              {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    const std::string pdfFlac = dir_.File("manual.flac");
    WriteFile(pdfFlac, {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 0xe2, 0xe3, 0xcf, 0xd3});

    const std::vector<BadInput> cases = {
        {{"--bogus", good}, 2, "unknown option '--bogus'"},
        {{"--bogus=3", good}, 2, "unknown option '--bogus=3'"},
        {{"-h=x", good}, 2, "unknown option '-h=x'"},
        {{"-5", good}, 2, "unknown option '-5'"},
        {{"--bogus", "--help", good}, 2, "unknown option '--bogus'"},
        {{}, 2, "no file given"},
        {{"--gain=0.5"}, 2, "no file given"},
        {{good, good}, 2, "only one file can be played, got '" + good + "' too"},
        {{good, good, "--help"}, 2, "only one file"},
        {{"--gain", "loud", good}, 2, "--gain takes a number from 0 to 16, not 'loud'"},
        {{"--gain", "-1", good}, 2, "--gain"},
        {{"--gain", "16.5", good}, 2, "--gain takes a number from 0 to 16, not '16.5'"},
        {{"--gain=", good}, 2, "--gain takes a number from 0 to 16, not ''"},
        {{"--gain", "--loop", good}, 2, "--gain takes a number from 0 to 16, not '--loop'"},
        {{"--gain"}, 2, "--gain needs a value"},
        {{"--pos", "1,2", good}, 2, "--pos takes X,Y,Z"},
        {{"--pos", "1,2,z", good}, 2, "--pos takes X,Y,Z"},
        {{"--orbit", "0", good}, 2, "--orbit takes a radius above 0, not '0'"},
        {{"--orbit", "3", "--pos", "1,0,0", good}, 2, "--pos and --orbit cannot be combined"},
        {{"--effect", "bogus", good},
         2,
         "unknown effect 'bogus' (reverb, eaxreverb, chorus, echo, pitch, distortion, flanger, "
         "freqshift, vocalmorpher, ringmod, autowah, compressor, equalizer)"},
        {{"--effect=Reverb", good}, 2, "unknown effect 'Reverb' (did you mean 'reverb'?)"},
        {{"--filter", "notch", good}, 2, "unknown filter 'notch' (lowpass, highpass, bandpass)"},
        {{"--distance-model", "7", good}, 2, "--distance-model takes 0 to 6, not '7'"},
        {{"--distance-model", "-1", good}, 2, "--distance-model takes 0 to 6, not '-1'"},
        {{"--distance-model=2.5", good}, 2, "--distance-model takes 0 to 6, not '2.5'"},
        {{"--time", good}, 2, "--time takes seconds above 0"},
        {{good, "--loop=yes"}, 2, "--loop takes no value"},
        {{"--render=", good}, 2, "--render needs a file name"},
        // After "--" every word is a file, however it looks.
        {{"--", "--help"}, 1, "--help: No such file or directory"},
        {{missing}, 1, missing + ": No such file or directory"},
        {{dir_.Path()}, 1, dir_.Path() + ": is a directory"},
        {{fifo}, 1, fifo + ": is not a regular file"},
        // Bytes nothing tells: the decoder's own reason.
        {{garbage},
         1,
         garbage + ": the WAVE decoder refused it: no RIFF/WAVE header with a format and a "
                   "data chunk"},
        {{garbageMp3},
         1,
         garbageMp3 +
             ": the MPEG audio decoder refused it: no run of MPEG audio frames that libmad "
             "can decode"},
        {{textWav}, 1, textWav + " holds text, not WAVE"},
        {{emptyOgg}, 1, emptyOgg + ": is empty"},
        {{text}, 1, text + " holds text, not sound"},
        {{pngOgg}, 1, pngOgg + " holds PNG image data, not Ogg Vorbis"},
        {{pdfFlac}, 1, pdfFlac + " holds a PDF document, not sound"},
    };
    for (const BadInput& bad : cases) {
        ToolCommand command;
        command.args = {Player, "--render", render};
        command.args.insert(command.args.end(), bad.args.begin(), bad.args.end());
        const ToolResult result = RunTool(command);
        std::string what;
        for (const std::string& arg : bad.args) what += " " + arg;
        SCOPED_TRACE("ostrel-play" + what);
        EXPECT_EQ(result.exitCode, bad.exitCode) << Transcript(result);
        ASSERT_EQ(result.ErrLines().size(), 1u) << Transcript(result);
        EXPECT_EQ(result.err.back(), '\n');
        EXPECT_EQ(result.err.rfind("ostrel-play: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(bad.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << "nothing on standard output for a failure";
    }
}

// Whether the library loads libsndfile in this environment, as ostrel-info
// reports it.
bool ReportsLibsndfile(const std::map<std::string, std::string>& environment) {
    ToolCommand command;
    command.args = {BuiltProgram("tools/ostrel-info")};
    command.environment = environment;
    // Assignment overrides what the caller passed, so the answer depends on the rest of the
    // environment, such as LD_LIBRARY_PATH, and not on a sound device.
    command.environment["ALSOFT_DRIVERS"] = "null";
    command.environment["ALSOFT_CONF"] = "/dev/null";
    const ToolResult result = RunTool(command);
    const auto row = result.out.find("  anything libsndfile reads");
    EXPECT_NE(row, std::string::npos) << Transcript(result);
    // The failure is already recorded; going on would make substr() throw, as npos lies beyond the
    // end of the text.
    if (row == std::string::npos) return false;
    return result.out.substr(row, result.out.find('\n', row) - row).find(" yes") !=
           std::string::npos;
}

TEST_F(OstrelPlay, ADotInAFolderNameLeavesTheFileToLibsndfile) {
    // The library reads "v2/tone" as the extension of dir.v2/tone and
    // "wav/noise" as that of dir.wav/noise. Neither selects a decoder of its
    // own, so both go to libsndfile when it is loaded and to no decoder when
    // it is not; the player must say the same, and never blame the WAVE
    // decoder for a folder's name.
    ASSERT_EQ(mkdir(dir_.File("dir.v2").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir_.File("dir.wav").c_str(), 0700), 0);
    const std::string tone = dir_.File("dir.v2/tone");
    WriteWav(tone, Sine(440.0, 0.3, Rate, 1, 0.5), 1, Rate);
    const std::string noise = dir_.File("dir.wav/noise");
    WriteFile(noise, Noise(4000));

    // A stand-in lacking sf_close, found first, makes the library give
    // libsndfile up.
    std::string hiddenPath = BuiltProgram("tests/sndfile-stand-ins/sf_close");
    if (const char* path = getenv("LD_LIBRARY_PATH"); path != nullptr && *path != '\0') {
        hiddenPath += std::string(":") + path;
    }
    const std::map<std::string, std::string> hidden = {{"LD_LIBRARY_PATH", hiddenPath}};
    ASSERT_FALSE(ReportsLibsndfile(hidden));
    const std::string noDecoder =
        "no decoder for a file without an extension (they need libsndfile, which is not installed)";
    // What the tone holds is plain from its first bytes.
    const std::string mislabelled = " holds RIFF/WAVE data; rename it " + tone +
                                    ".wav, or play it with --as wav";

    for (const auto& environment : {std::map<std::string, std::string>{}, hidden}) {
        const bool sndFile = ReportsLibsndfile(environment);
        SCOPED_TRACE(sndFile ? "with libsndfile" : "without libsndfile");
        const std::string out = dir_.File("render-" + std::to_string(renders_++) + ".wav");
        ToolCommand play;
        play.args = {Player, "--render", out, tone};
        play.environment = environment;
        const ToolResult played = RunTool(play);
        if (sndFile) {
            ASSERT_EQ(played.exitCode, 0) << Transcript(played);
            EXPECT_GT(Rms(ReadWav(out), 0), 0.01)
                << "libsndfile read the file, but nothing was heard";
        } else {
            EXPECT_EQ(played.exitCode, 1) << Transcript(played);
            EXPECT_EQ(played.err, "ostrel-play: " + tone + mislabelled + "\n");
        }

        ToolCommand refuse;
        refuse.args = {Player, "--render", out, noise};
        refuse.environment = environment;
        const ToolResult refused = RunTool(refuse);
        EXPECT_EQ(refused.exitCode, 1) << Transcript(refused);
        EXPECT_EQ(refused.err,
                  "ostrel-play: " + noise + ": " +
                      (sndFile ? "libsndfile cannot read it: no sound file libsndfile reads"
                               : noDecoder) +
                      "\n");
    }
}

TEST_F(OstrelPlay, RenderIntoAnUnwritablePlaceSaysWhy) {
    ToolCommand command;
    const std::string nowhere = dir_.File("no-such-folder/out.wav");
    command.args = {Player, "--render", nowhere, Tone("tone.wav", 0.2)};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.ErrLines().size(), 1u) << Transcript(result);
    EXPECT_NE(result.err.find(nowhere + ": No such file or directory"), std::string::npos)
        << result.err;
}

// Where the help column of each option row (and its continuation lines)
// begins; rows are "  --name METAVAR   text", continuations all spaces.
std::vector<std::size_t> HelpColumns(const std::string& help) {
    std::vector<std::size_t> columns;
    std::string::size_type start = 0;
    while (start < help.size()) {
        std::string::size_type end = help.find('\n', start);
        if (end == std::string::npos) end = help.size();
        const std::string line = help.substr(start, end - start);
        start = end + 1;
        // The option rows end with the help's own.
        if (line.rfind("  -h, --help", 0) == 0) {
            // The search starts at 2 to skip the indent. The first double space ends the name,
            // since a name and its value name are one space apart, and the text begins at the next
            // other character: for "  --gain G   text" the two positions are 10 and 13.
            columns.push_back(line.find_first_not_of(' ', line.find("  ", 2)));
            break;
        }
        if (line.rfind("  -", 0) == 0) {
            columns.push_back(line.find_first_not_of(' ', line.find("  ", 2)));
        } else if (line.rfind("    ", 0) == 0) {
            // A continuation line has no name, so its column is that of its first character. Lines
            // that match none of these forms, such as the usage line, are passed over.
            columns.push_back(line.find_first_not_of(' '));
        }
    }
    return columns;
}

TEST_F(OstrelPlay, HelpListsEveryOption) {
    ToolCommand command;
    command.args = {Player, "--help"};
    const ToolResult result = RunTool(command);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("usage: ostrel-play [options] FILE\n", 0), 0u) << result.out;
    for (const char* option :
         {"--loop", "--gain G", "--pos X,Y,Z", "--orbit R", "--mono", "--no-mono",
          "--effect KIND[:P=V]", "--filter KIND[:G=V]", "--distance-model N", "--time S",
          "--hrtf on|off", "--as EXT", "--realtime", "--render OUT.wav", "-h, --help"}) {
        EXPECT_NE(result.out.find("\n  " + std::string(option) + "  "), std::string::npos)
            << option;
    }
    for (const char* name :
         {"reverb, eaxreverb, chorus, echo, pitch,", "ringmod, autowah, compressor or equalizer",
          "lowpass, highpass or bandpass", "0 none, 1 inverse", "6 exponent clamped"}) {
        EXPECT_NE(result.out.find(name), std::string::npos) << name;
    }
    const std::vector<std::size_t> columns = HelpColumns(result.out);
    ASSERT_EQ(columns.size(), 37u) << "fifteen rows on thirty-seven lines\n" << result.out;
    for (const std::size_t column : columns) EXPECT_EQ(column, columns.front()) << result.out;
    EXPECT_NE(result.out.find("\nExit status: 0 played (or ended with q), 1 "), std::string::npos)
        << result.out;
}

TEST_F(OstrelPlay, HelpWinsOverWhateverFollowsIt) {
    ToolCommand help;
    help.args = {Player, "--help"};
    // Taken from a plain --help run, so the command lines below need only match it, whatever the
    // text says.
    const std::string text = RunTool(help).out;
    const std::string good = Tone("good.wav", 0.2);
    // The last one ends in --time without a value, which would be a usage error had the reading
    // gone on past -h.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-h"},
                                               {"--help=x"},
                                               {"--help", "--bogus"},
                                               {good, "--help"},
                                               {"--gain", "1", "-h", "--time"}}) {
        ToolCommand command;
        command.args = {Player};
        command.args.insert(command.args.end(), args.begin(), args.end());
        const ToolResult result = RunTool(command);
        SCOPED_TRACE(args.front());
        EXPECT_EQ(result.exitCode, 0) << Transcript(result);
        EXPECT_EQ(result.out, text);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(OstrelPlay, InterruptStopsCleanlyAndFinishesTheRender) {
    OSTREL_SKIP_SIGNALS_UNDER_TSAN();
    const std::string out = dir_.File("interrupted.wav");
    ToolCommand command;
    // In real time: the status comes by the clock, and the loop is counted.
    command.args = {Player, "--realtime", "--render", out, "--loop", Tone("loop.wav", 0.3)};
    ToolProcess process(command);
    // Piped, the status comes once a second: a second line means the file
    // has looped a few times.
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string soFar = process.OutSoFar();
            return std::count(soFar.begin(), soFar.end(), '\n') >= 2;
        },
        std::chrono::seconds(20)))
        << process.OutSoFar();
    EXPECT_NE(process.OutSoFar().find("loop 1 "), std::string::npos) << process.OutSoFar();
    process.Signal(SIGINT);
    const ToolResult result = process.Wait(std::chrono::seconds(20));
    EXPECT_EQ(result.exitCode, 130) << Transcript(result);
    // No file was there, so what was rendered is kept, and said to be cut short.
    ASSERT_EQ(result.ErrLines().size(), 1u) << Transcript(result);
    EXPECT_EQ(result.err.rfind("ostrel-play: " + out + ": the render was cut short after 0:0", 0),
              0u)
        << result.err;
    EXPECT_NE(result.out.find("Rendered into " + out), std::string::npos) << result.out;

    // TerminateAudioDevice closed the wave device, which completes the header.
    const std::vector<std::uint8_t> bytes = ReadFile(out);
    ASSERT_GT(bytes.size(), 44u);
    const std::uint32_t riffSize = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) |
                                   (static_cast<std::uint32_t>(bytes[7]) << 24);
    EXPECT_EQ(riffSize + 8u, bytes.size());
    const Pcm pcm = ReadWav(out);
    EXPECT_GT(pcm.Seconds(), 0.6);
    EXPECT_GT(Rms(pcm, 0), 0.01);
}

TEST_F(OstrelPlay, StatusLineRedrawsInPlaceOnATerminal) {
    // `script` runs the player on a pseudo-terminal and copies what it
    // writes there to its own standard output.
    const std::string tone = Tone("loop.wav", 0.4);
    const std::string out = dir_.File("pty.wav");
    const std::string line = "exec '" + Player + "' --realtime --render '" + out +
                             "' --loop --time 1.5 --pos 1,0,-2 '" + tone + "'";
    ToolCommand command;
    command.args = {"/usr/bin/script", "-q", "-e", "-c", line, "/dev/null"};
    command.environment["SHELL"] = "/bin/sh";
    command.environment["TERM"] = "xterm";
    const ToolResult result = RunTool(command);
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    const std::string& screen = result.out;

    EXPECT_NE(screen.find("\r0:00"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\033[K"), std::string::npos) << "the line is not erased before a redraw";
    EXPECT_NE(screen.find(" / 0:00.4"), std::string::npos) << screen;
    EXPECT_NE(screen.find("loop 1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("loop 3"), std::string::npos) << screen;
    EXPECT_NE(screen.find("pos (+1.0, +0.0, -2.0)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[="), std::string::npos) << "no progress bar";
    // Many redraws, but only the final newline and the closing message end lines.
    std::size_t redraws = 0;
    std::size_t newlines = 0;
    for (char c : screen) {
        redraws += c == '\r' ? 1 : 0;
        newlines += c == '\n' ? 1 : 0;
    }
    EXPECT_GE(redraws, 8u);
    EXPECT_EQ(newlines, 2u) << screen;
}

TEST_F(OstrelPlay, StatusIsPlainLinesWhenPiped) {
    ToolCommand command;
    command.args = {Player,  "--render", dir_.File("piped.wav"),
                    "--pos", "-1,0,0",   Tone("tone.wav", 1.2)};
    const ToolResult result = RunTool(command);
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    EXPECT_EQ(result.out.find('\033'), std::string::npos);
    // One line a second, a final one, and the closing message.
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < result.out.size()) {
        const auto end = result.out.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unfinished last line";
        lines.push_back(result.out.substr(start, end - start));
        start = end + 1;
    }
    // For a 1.2 s tone that is one periodic status, the final one and the closing message; up to
    // two more lines are accepted.
    ASSERT_GE(lines.size(), 3u) << result.out;
    EXPECT_LE(lines.size(), 5u) << result.out;
    // i + 1 < size() leaves out the closing message, which is no status line.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(" / 0:01.2"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("once"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("pos (-1.0, +0.0, +0.0)"), std::string::npos) << lines[i];
    }
    // The last status is second from the end; the size check above makes the index valid.
    EXPECT_EQ(lines[lines.size() - 2].rfind("0:01.2 / 0:01.2", 0), 0u)
        << "the last status shows the end";
}

}  // namespace
}  // namespace ostrel::test
