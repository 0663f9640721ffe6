// --record FILE: the run's picture and sound as one MP4 file (H.264 video, AAC sound), made by the
// ffmpeg program.
//
// The video: every displayed frame, drawn in a look (platform/frontend/look.h: sharp or crt) at one 4:3
// size for both the text mode (720x400) and the graphics modes (640x400): 960x720 unless a height
// (1080, 1440, 2160) is asked for, and pillarboxed into a 16:9 frame when that is asked for, at the
// display's true rate of 31469/449 frames a second, or resampled by ffmpeg to --fps N frames a second (25, 30, 50 or 60) the way --present says:
// nearest (and native) with the fps filter, each video frame the source frame whose span covers its
// time; blend with the framerate filter, each video frame the two source frames around its time mixed by
// its phase, in the picture's own RGB values (mixed at 16 bits, so each channel is within one step of the
// exact mix; at 8 bits the filter's coarse factor is off by up to a dozen). The mix is of the drawn
// pictures, as a camera in front of the monitor would see two frames in one exposure. A writer thread
// draws each frame in its look (on several threads) and writes it raw to ffmpeg's standard input, so the
// machine goes on while the look is drawn and the encoder works; a run records as fast as they go.
//
// The sound: the mixer's samples from the time of the first recorded frame, written to a temporary
// WAV file, exactly as many as the frames last (the samples of the time each frame stays on screen).
// When the run is over, a second ffmpeg run puts the encoded video and the sound into a temporary file
// beside FILE, which then takes FILE's name (a device such as /dev/null is written directly): FILE is
// complete or not there. The parts live under hidden names beside FILE and are removed in every case. Video
// frame k and the sound of that moment come from the same virtual time, so picture and sound stay in
// step over any length, whatever the encoder's speed.
//
// While recording, a progress line on standard error tells the virtual time recorded and the speed as
// a multiple of real time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/frontend/look.h"
#include "platform/frontend/output.h"
#include "platform/frontend/presentation.h"
#include "platform/frontend/wav.h"
#include "platform/machine.h"

namespace pc {

// The size of every recorded frame unless another height is asked for: 4:3, three video pixels to a
// 320-wide pixel, 4/3 of a text pixel.
inline constexpr int kRecordWidth = 960;
inline constexpr int kRecordHeight = 720;

// The heights --size takes: the video sites' 1080p, 1440p and 2160p.
inline constexpr int kRecordSizes[] = {1080, 1440, 2160};

// How the recorded picture is drawn: its look, its height (the 4:3 picture's; its width is 4/3 of it)
// and whether it is pillarboxed into a 16:9 frame.
struct RecordPicture {
  look::Look look = look::Look::kSharp;
  int height = kRecordHeight;
  bool wide = false;

  int PictureWidth() const { return height * 4 / 3; }
  int FrameWidth() const { return wide ? height * 16 / 9 : PictureWidth(); }
};

// ffmpeg's video filter of a recording (the argument of -vf; empty when none): the pillarbox of a wide
// frame.
std::string VideoFilter(const RecordPicture& picture);

// Which source frames (counted from the first recorded one) each video frame of fps frames a second
// shows: video frame n is the pick at position n * (31469 / 449) / fps (PickAt). fps 0: the source's own
// rate, each video frame one source frame.
class Resampler {
 public:
  Resampler(present::Mode mode, int fps);
  // Source frame k (0, 1, 2, ... in turn) has come: the picks of the video frames that now have all
  // their source frames (they show frames k - 1 and k only).
  std::vector<present::Pick> Add(int64_t k);
  // The recording ends after `count` source frames: the picks of the video frames that start before its
  // end and have not been given (a blend with the frame after the last shows the last alone).
  std::vector<present::Pick> Finish(int64_t count);

 private:
  present::Pick PickOf(int64_t n) const;
  present::Mode mode_;
  int fps_;
  int64_t next_ = 0;  // the next video frame
};

// The full path of an executable named name on the PATH, or nothing.
std::optional<std::filesystem::path> FindProgram(const std::string& name);

class Recorder : public Output, public audio::Sink {
 public:
  // Starts the encoder, resampling to fps frames a second in mode (fps 0: the VGA's own rate). Throws
  // OptionError naming --record when ffmpeg is missing or FILE cannot be written.
  Recorder(const std::filesystem::path& path, Machine& machine, present::Mode mode = present::Mode::kBlend,
           int fps = 0, RecordPicture picture = {});
  ~Recorder() override;

  bool WantsPixels() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;
  // Ends the video and the sound and writes FILE. Throws OutputError when ffmpeg failed.
  void Finish(int exit_code) override;

  void OnSamples(int64_t first, std::span<const int16_t> stereo) override;

 private:
  void WriteSoundUpTo(int64_t end_sample);
  // Queues the video frames of these picks for the writer (source frames k - 1 and k are held).
  void Queue(const std::vector<present::Pick>& picks);
  void Progress(bool last);
  void WriterLoop();
  void PipeLoop();
  void StopWriter();
  void Cleanup();

  Machine& machine_;
  std::filesystem::path path_;
  std::filesystem::path ffmpeg_;
  std::filesystem::path video_tmp_;
  std::filesystem::path audio_tmp_;
  std::filesystem::path final_tmp_;  // FILE until it is complete
  std::string timescale_;            // the video track's ticks a second
  std::optional<WavWriter> sound_;
  bool attached_ = false;
  bool finished_ = false;
  bool failed_ = false;  // a write of the sound failed and was reported

  // The encoder process and the frames on their way to it: the source pictures, drawn by the writer.
  struct Source {
    std::vector<uint32_t> rgb;
    int width = 0, height = 0;
    bool same = false;  // the picture drawn last, again (rgb is empty)
  };
  RecordPicture picture_;
  Resampler resampler_;
  // The last two source frames (k - 1 and k) and what each shows: the number of the source frame whose
  // picture it is (a frame the machine left out, or one unchanged since the one before, is its
  // predecessor's picture).
  struct Held {
    int64_t k = -1;
    int64_t picture = -1;
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
  };
  Held held_[2];                 // [k % 2]
  int64_t queued_[3] = {-1, -1, -1};  // the pictures and weight of the last queued video frame
  int64_t sources_ = 0;          // source frames added to the resampler
  int64_t video_frames_ = 0;     // video frames queued
  look::LookRenderer renderer_;
  // Drawn pictures: the writer draws into one while the pipe thread writes another to the encoder.
  static constexpr int kSlots = 3;
  std::vector<uint32_t> slots_[kSlots];
  std::deque<int> pipe_queue_;  // slots to write, in order (a picture shown again is queued again)
  int writing_ = -1;            // the slot being written
  int last_slot_ = -1;          // the slot of the last drawn picture
  bool drawing_done_ = false;   // the writer has stopped
  int encoder_pid_ = -1;
  int encoder_in_ = -1;
  std::thread writer_;
  std::thread piper_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Source> queue_;
  std::vector<std::vector<uint32_t>> spare_;  // buffers to reuse
  bool closing_ = false;
  bool broken_ = false;                        // the encoder stopped taking frames

  // Time.
  bool started_ = false;
  Picos first_time_ = 0;        // the retrace time of the first recorded frame
  int64_t frames_ = 0;          // frames sent to the encoder
  int64_t last_number_ = 0;     // the machine's number of the last frame sent
  int64_t first_sample_ = 0;    // the mixer's sample at first_time_
  int64_t sound_done_ = 0;      // samples written to the sound file (counted from first_sample_)
  std::vector<int16_t> pending_;  // samples past the end of the recorded frames, from sound_done_ on
  std::vector<int16_t> early_;    // before the first frame: the latest samples, from early_first_ on
  int64_t early_first_ = 0;
  double wall_start_ = 0;
  double wall_last_progress_ = 0;
  bool tty_ = false;
};

}  // namespace pc
