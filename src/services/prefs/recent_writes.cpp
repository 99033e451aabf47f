/*
 * Turns preference writes into checksummed records and back, and reads the file that holds them.
 * On the way in, RecentWritesReader opens and locks the file, Read fetches its bytes through
 * ReadBytesAt, and ParseRecentWrites walks them until a record fails its checks. ApplyRecentWrites
 * replays the result over values already loaded from the store, so those must be loaded first. The
 * lock belongs to the reader's descriptor: a second copy of the game must keep the reader alive
 * across both its read of the store and its call to Read.
 */
#include "services/prefs/recent_writes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tb {
namespace {

constexpr char kRecordMagic[4] = {'T', 'B', 'r', 'w'};
constexpr std::size_t kRecordHeader = 12;  // magic, length, checksum
// No preference comes near this; a length beyond it is damage, not a record to allocate for.
constexpr std::uint32_t kLargestRecordBody = 64u << 20;

enum RecordOp : unsigned char { kOpDelete = 0, kOpInt = 1, kOpText = 2 };

// Entry n is what byte n becomes after eight shift steps of the bit-reversed CRC-32 polynomial, so
// Crc32 can take a whole byte per lookup.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

// The body of one record, or nothing when it does not hold exactly one write.
std::optional<RecentWrite> ParseBody(std::string_view body) {
  std::size_t at = 0;
  auto take_u32 = [&](std::uint32_t& v) {
    // `at` never passes the end, so the subtraction cannot wrap; `at + 4 > size` style sums could
    // overflow with a large length.
    if (body.size() - at < 4) return false;
    v = GetU32(body, at);
    at += 4;
    return true;
  };
  auto take_text = [&](std::string& text) {
    std::uint32_t length = 0;
    if (!take_u32(length) || body.size() - at < length) return false;
    text.assign(body.substr(at, length));
    at += length;
    return true;
  };
  if (body.empty()) return std::nullopt;
  const auto op = static_cast<unsigned char>(body[at++]);
  RecentWrite write;
  if (!take_text(write.key)) return std::nullopt;
  switch (op) {
    case kOpDelete:
      break;
    case kOpInt: {
      std::uint32_t bits = 0;
      if (!take_u32(bits)) return std::nullopt;
      write.value = static_cast<std::int32_t>(bits);
      break;
    }
    case kOpText: {
      std::string text;
      if (!take_text(text)) return std::nullopt;
      write.value = std::move(text);
      break;
    }
    default:
      return std::nullopt;
  }
  // Leftover bytes mean the lengths inside disagree with the record's own, so the write is refused
  // even though its checksum matched.
  if (at != body.size()) return std::nullopt;
  return write;
}

}  // namespace

std::string RecentWritesPath(const std::string& store_path) {
  return store_path + "-recent";
}

void EncodeRecentWrite(std::string& out, std::string_view key, const PrefValue* value) {
  // Kept as an offset because the appends below may reallocate `out`; it also lets a record follow
  // others already in the buffer.
  const std::size_t start = out.size();
  out.append(kRecordMagic, sizeof kRecordMagic);
  PutU32(out, 0);  // length and checksum, filled in below
  PutU32(out, 0);
  const std::size_t body = out.size();
  const auto* i = value ? std::get_if<std::int32_t>(value) : nullptr;
  out.push_back(static_cast<char>(value == nullptr ? kOpDelete : i ? kOpInt : kOpText));
  PutU32(out, static_cast<std::uint32_t>(key.size()));
  out.append(key);
  if (i != nullptr) {
    PutU32(out, static_cast<std::uint32_t>(*i));
  } else if (value != nullptr) {
    const auto& text = std::get<std::string>(*value);
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
  }
  // Taken after the last append, since growing `out` would leave the view dangling. For key "a"
  // and int 5 the body is 1 + 4 + 1 + 4 = 10 bytes, so the whole record is 22.
  const std::string_view written(out.data() + body, out.size() - body);
  const std::uint32_t length = static_cast<std::uint32_t>(written.size());
  const std::uint32_t crc = Crc32(written);
  for (int n = 0; n < 4; ++n) {
    out[start + 4 + n] = static_cast<char>((length >> (8 * n)) & 0xFF);
    out[start + 8 + n] = static_cast<char>((crc >> (8 * n)) & 0xFF);
  }
}

RecentWrites ParseRecentWrites(std::string_view bytes) {
  RecentWrites out;
  std::size_t at = 0;
  while (bytes.size() - at >= kRecordHeader) {
    if (bytes.compare(at, sizeof kRecordMagic, kRecordMagic, sizeof kRecordMagic) != 0) break;
    const std::uint32_t length = GetU32(bytes, at + 4);
    // The loop condition guarantees a full header here, so the subtraction stays at or above zero.
    // The length must be checked before substr, which would silently shorten the body.
    if (length > kLargestRecordBody || bytes.size() - at - kRecordHeader < length) break;
    const std::string_view body = bytes.substr(at + kRecordHeader, length);
    if (Crc32(body) != GetU32(bytes, at + 8)) break;
    std::optional<RecentWrite> write = ParseBody(body);
    if (!write) break;
    out.writes.push_back(std::move(*write));
    at += kRecordHeader + length;
  }
  // The end of the last good record: StartWriting cuts the file here so that new appends stay
  // reachable.
  out.whole = at;
  out.ignored = bytes.size() - at;
  return out;
}

void ApplyRecentWrites(const std::vector<RecentWrite>& writes,
                       std::map<std::string, PrefValue, std::less<>>& values) {
  for (const RecentWrite& write : writes) {
    // Order decides repeated keys: a=1, delete a, a=2 ends as a=2. Deleting an absent key changes
    // nothing.
    if (write.value) {
      values.insert_or_assign(write.key, *write.value);
    } else if (auto it = values.find(write.key); it != values.end()) {
      values.erase(it);
    }
  }
}

// A file that ends early is still a success, with `out` shrunk to the bytes found. After a failure
// `out` keeps its full requested size, so its contents must not be used.
bool ReadBytesAt(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
  out.resize(length);
  std::uint64_t done = 0;
  while (done < length) {
    const ssize_t n =
        pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // shorter than asked: what is there
    done += static_cast<std::uint64_t>(n);
  }
  out.resize(done);
  return true;
}

RecentWritesReader::RecentWritesReader(const std::string& store_path) {
  // O_NOFOLLOW refuses a symbolic link at this name, and O_NONBLOCK keeps a named pipe from
  // hanging the open before Read can reject it.
  fd_ = open(RecentWritesPath(store_path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd_ < 0) {
    open_error_ = errno;
    return;
  }
  // The owner holds its exclusive lock only while it empties the file; anything else holding
  // one for long is not ours to wait for, and the file is read as it is.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // Polled because a blocking flock has no time limit of its own.
  while (flock(fd_, LOCK_SH | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RecentWritesReader::~RecentWritesReader() {
  if (fd_ >= 0) close(fd_);  // closing lets the lock go
}

RecentWrites RecentWritesReader::Read() const {
  RecentWrites out;
  if (fd_ < 0) {
    // A missing file gives an empty result without an error; other failures are reported, and the
    // store then does not open for writing.
    if (open_error_ != ENOENT) out.error = std::strerror(open_error_);
    return out;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    out.error = std::strerror(errno);
    return out;
  }
  if (!S_ISREG(info.st_mode)) {
    out.error = "it is not a regular file";
    return out;
  }
  std::string bytes;
  if (!ReadBytesAt(fd_, 0, static_cast<std::uint64_t>(info.st_size), bytes)) {
    out.error = std::strerror(errno);
    return out;
  }
  out = ParseRecentWrites(bytes);
  return out;
}

}  // namespace tb
