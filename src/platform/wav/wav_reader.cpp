/*
 * Parses a WAVE header from a file descriptor, then hands out samples one at a time. open checks
 * that the file is regular, restores blocking reads and runs read_header. read_header walks the
 * chunks up to data and calls read_fmt for the format. Both read through read_exact, which refills
 * the 8192-byte buffer, and through skip, which moves within the buffer or seeks. consumed_ tracks
 * the file position across both, so data_offset_ and seeks stay right. next_i32 and next_f32 both
 * go through next_raw, which stops for good after a failure.
 */
#include "platform/wav/wav_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace varnel::platform::wav {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The tail shared by the KSDATAFORMAT_SUBTYPE GUIDs; the first two bytes
// carry the format tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Builds little-endian values byte by byte, so the result does not depend on the host's byte order
// or on the alignment of p.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

Error system_error(int err) { return Error(std::strerror(err)); }

}  // namespace

Error format_error(const char* reason) { return Error(std::string("Ill-formed WAVE file: ") + reason); }

Result<WavReader> WavReader::open(const std::string& path) {
  WavReader r;
  // Without O_NONBLOCK the open of a FIFO would wait for a writer for ever.
  r.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Every early return below destroys r, and its destructor closes the fd_ it already holds.
  if (r.fd_ < 0) return system_error(errno);
  struct stat st;
  if (::fstat(r.fd_, &st) != 0) return system_error(errno);
  if (S_ISDIR(st.st_mode)) return system_error(EISDIR);  // what reading it would say
  if (!S_ISREG(st.st_mode)) return Error(kNotRegularFile);
  // Clears O_NONBLOCK again so that later sample reads block normally; a failing F_GETFL returns
  // -1 and sets errno.
  if (int flags = ::fcntl(r.fd_, F_GETFL); flags < 0 || ::fcntl(r.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return system_error(errno);
  // skip and len_in_file measure against this size, taken once at open.
  r.file_size_ = uint64_t(st.st_size);
  r.buffer_.resize(kReadBuffer);
  if (auto h = r.read_header(); !h) return h.error();
  return Result<WavReader>(std::move(r));
}

// Members start at their defaults (fd_ -1) before the move assignment runs, so the moved-from
// reader is left with fd_ -1 and its destructor closes nothing.
WavReader::WavReader(WavReader&& o) noexcept { *this = std::move(o); }

WavReader& WavReader::operator=(WavReader&& o) noexcept {
  if (this != &o) {
    // Closes any file this reader held before taking o's; o keeps fd_ -1, so exactly one
    // destructor closes the descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    file_size_ = o.file_size_;
    consumed_ = o.consumed_;
    data_offset_ = o.data_offset_;
    buffer_ = std::move(o.buffer_);
    begin_ = o.begin_;
    end_ = o.end_;
    format_ = o.format_;
    bytes_per_sample_ = o.bytes_per_sample_;
    num_samples_ = o.num_samples_;
    samples_read_ = o.samples_read_;
    failed_ = o.failed_;
  }
  return *this;
}

WavReader::~WavReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Copies n bytes, refilling buffer_ from the file whenever it runs dry; a null out only discards.
// consumed_ grows by exactly the bytes handed out, so it equals the file offset minus the unread
// buffered bytes.
Result<void> WavReader::read_exact(uint8_t* out, size_t n) {
  while (n > 0) {
    if (begin_ == end_) {
      ssize_t got;
      do got = ::read(fd_, buffer_.data(), buffer_.size());
      while (got < 0 && errno == EINTR);
      if (got < 0) return system_error(errno);
      // End of file before n bytes: bytes already copied stay consumed, and the caller gets
      // kShortRead.
      if (got == 0) return Error(kShortRead);
      begin_ = 0;
      end_ = size_t(got);
    }
    size_t take = std::min(n, end_ - begin_);
    if (out) {
      std::memcpy(out, buffer_.data() + begin_, take);
      out += take;
    }
    begin_ += take;
    consumed_ += take;
    n -= take;
  }
  return {};
}

Result<void> WavReader::skip(uint64_t n) {
  const size_t buffered = end_ - begin_;
  // Inside the buffer a skip only moves the index: with 100 bytes buffered, skip(40) leaves 60 and
  // makes no system call.
  if (n <= buffered) {
    begin_ += size_t(n);
    consumed_ += n;
    return {};
  }
  // Seek rather than read through: a chunk before the data may be
  // gigabytes long. A length the file does not back is a header cut short.
  if (n > file_size_ - std::min(consumed_, file_size_)) return Error(kShortRead);
  // consumed_ is the file position of begin_, so to is absolute. The buffer is emptied because its
  // bytes no longer follow the new offset.
  const uint64_t to = consumed_ + n;
  if (::lseek(fd_, off_t(to), SEEK_SET) < 0) return system_error(errno);
  begin_ = end_ = 0;
  consumed_ = to;
  return {};
}

Result<void> WavReader::read_header() {
  // The first 4 bytes must be RIFF; the next 8 overwrite b, so the WAVE tag sits at b + 4.
  uint8_t b[12];
  if (auto r = read_exact(b, 4); !r) return r;
  if (std::memcmp(b, "RIFF", 4) != 0) return format_error("no RIFF tag found");
  if (auto r = read_exact(b, 8); !r) return r;  // the RIFF length is not trusted
  if (std::memcmp(b + 4, "WAVE", 4) != 0) return format_error("no WAVE tag found");

  bool have_fmt = false;
  // Each chunk header is a 4-byte id and a 4-byte little-endian length. A second fmt overwrites
  // the first, and running out of file gives kShortRead.
  for (;;) {
    if (auto r = read_exact(b, 8); !r) return r;
    const uint32_t len = le32(b + 4);
    if (std::memcmp(b, "fmt ", 4) == 0) {
      if (auto r = read_fmt(len); !r) return r;
      have_fmt = true;
    } else if (std::memcmp(b, "data", 4) == 0) {
      if (!have_fmt) return format_error("missing fmt chunk");
      // bytes_per_sample_ is at least 1 here, because read_fmt accepted bits > 0 with bits <=
      // bytes_per_sample * 8.
      if (len % bytes_per_sample_ != 0) return format_error("data chunk length is not a multiple of sample size");
      num_samples_ = len / bytes_per_sample_;
      // Counts samples over all channels: stereo 16-bit with len 4000 gives 2000 samples and
      // passes, while len 4002 gives 2001 and is refused.
      if (num_samples_ % format_.channels != 0) return format_error("invalid data chunk length");
      // The data length is not checked against the file size here; len_in_file does that.
      data_offset_ = consumed_;
      return {};
    } else {
      // Chunks are padded to an even length.
      if (auto r = skip(uint64_t(len) + (len & 1)); !r) return r;
    }
  }
}

Result<void> WavReader::read_fmt(uint32_t len) {
  if (len < 16) return format_error("invalid fmt chunk size");
  // b has room for the 40-byte extensible form, but only what len announces is read; the rest and
  // the pad byte are skipped at the end.
  uint8_t b[40];
  if (auto r = read_exact(b, 16); !r) return r;
  uint16_t tag = le16(b);
  const uint16_t channels = le16(b + 2);
  const uint32_t rate = le32(b + 4);
  const uint32_t byte_rate = le32(b + 8);
  const uint16_t block_align = le16(b + 12);
  const uint16_t bits = le16(b + 14);

  if (channels == 0) return format_error("file contains zero channels");
  if (bits == 0) return format_error("bits per sample is 0");
  // The container size comes from block_align: block_align 6 with 2 channels gives 3 bytes. bits
  // may be smaller than the container.
  const uint16_t bytes_per_sample = block_align / channels;
  if (uint32_t(bits) > uint32_t(bytes_per_sample) * 8) return format_error("sample bits exceeds size of sample");
  // Widened to 64 bits so that block_align * rate cannot wrap.
  if (uint64_t(byte_rate) != uint64_t(block_align) * rate) return format_error("inconsistent fmt chunk");
  if (bits % 8 != 0) return format_error("bits per sample is not a multiple of 8");

  uint32_t consumed = 16;
  SampleKind kind = SampleKind::Int;
  if (tag == kFormatPcm || tag == kFormatFloat) {
    if (len != 16 && len != 18 && len != 40) return format_error("unexpected fmt chunk size");
    if (len >= 18) {
      if (auto r = read_exact(b + 16, 2); !r) return r;
      consumed = 18;
      // Plain PCM may carry any extension size; a float format carries none.
      if (tag == kFormatFloat && le16(b + 16) != 0) return format_error("unexpected WAVEFORMATEX size");
    }
    kind = tag == kFormatFloat ? SampleKind::Float : SampleKind::Int;
  } else if (tag == kFormatExtensible) {
    if (len < 40) return format_error("unexpected fmt chunk size");
    if (auto r = read_exact(b + 16, 24); !r) return r;
    consumed = 40;
    // Offsets within b: 16 is the extension size, 18 the valid bits, 24 the subformat's tag, and
    // 26 onward the bytes compared with kGuidTail.
    if (le16(b + 16) != 22) return format_error("unexpected WAVEFORMATEXTENSIBLE size");
    const uint16_t valid_bits = le16(b + 18);
    if (valid_bits > bits) return format_error("sample bits exceeds size of sample");
    if (std::memcmp(b + 26, kGuidTail, 14) != 0) return Error(kUnsupported);
    tag = le16(b + 24);
    if (tag == kFormatPcm) kind = SampleKind::Int;
    else if (tag == kFormatFloat) kind = SampleKind::Float;
    else return Error(kUnsupported);
  } else {
    return Error(kUnsupported);
  }

  if (kind == SampleKind::Float) {
    if (bits != 32) return format_error("bits per sample is not 32");
  } else if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    // Wider integers do not fit the 32-bit samples this reader hands out.
    return format_error("bits per sample is not 8 or 16");
  }
  // sample_bytes_ holds 8 bytes, so a wider container is refused before next_raw could read into
  // it.
  if (bytes_per_sample > sizeof(sample_bytes_)) return Error(kUnsupported);

  // Every accepted path has len >= consumed, so this cannot wrap. A plain 40-byte chunk skips 22;
  // an extensible 41-byte chunk skips 1 plus 1 pad byte.
  if (auto r = skip(uint64_t(len - consumed) + (len & 1)); !r) return r;
  // The format is stored only after every check and the skip succeed.
  format_ = WavFormat{channels, rate, bits, kind};
  bytes_per_sample_ = bytes_per_sample;
  return {};
}

uint64_t WavReader::len_in_file() const {
  // Example: a 1000-byte file, data at 44, 2-byte samples and a header promising 600 gives 956 / 2
  // = 478. Data starting past the end gives 0.
  const uint64_t bytes = file_size_ > data_offset_ ? file_size_ - data_offset_ : 0;
  return std::min<uint64_t>(num_samples_, bytes / bytes_per_sample_);
}

std::optional<Result<void>> WavReader::next_raw() {
  if (failed_ || samples_read_ >= num_samples_) return std::nullopt;
  if (auto r = read_exact(sample_bytes_, bytes_per_sample_); !r) {
    failed_ = true;
    return r;
  }
  ++samples_read_;
  return Result<void>();
}

std::optional<Result<int32_t>> WavReader::next_i32() {
  using R = std::optional<Result<int32_t>>;
  // A call of the wrong kind reads nothing, so the position does not move.
  if (format_.sample_format != SampleKind::Int) return R(std::in_place, Error(kUnsupported));
  auto raw = next_raw();
  if (!raw) return std::nullopt;
  if (!*raw) return R(std::in_place, raw->error());
  // The sample sits in the low bytes of its container, little-endian.
  const unsigned bytes = format_.bits_per_sample / 8;
  // 8-bit WAVE samples are unsigned: byte 0 gives -128 and byte 128 gives 0.
  if (bytes == 1) return R(std::in_place, int32_t(sample_bytes_[0]) - 128);
  uint32_t u = 0;
  for (unsigned i = 0; i < bytes; ++i) u |= uint32_t(sample_bytes_[i]) << (8 * i);
  // Uses bits_per_sample rather than the container size. For 24 bits, bytes 00 00 80 give
  // 0x800000, shifted up by 8 to 0x80000000 and back down to -8388608; 32 bits shift by 0.
  const unsigned shift = 32 - 8 * bytes;  // sign-extend
  return R(std::in_place, int32_t(u << shift) >> shift);
}

std::optional<Result<float>> WavReader::next_f32() {
  using R = std::optional<Result<float>>;
  if (format_.sample_format != SampleKind::Float) return R(std::in_place, Error(kUnsupported));
  auto raw = next_raw();
  if (!raw) return std::nullopt;
  if (!*raw) return R(std::in_place, raw->error());
  float f;
  // Assembled little-endian and then bit-copied, so the float is right on any host.
  const uint32_t u = le32(sample_bytes_);
  std::memcpy(&f, &u, 4);
  return R(std::in_place, f);
}

}  // namespace varnel::platform::wav
