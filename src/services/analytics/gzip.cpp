/*
 * Compresses a whole buffer into one gzip member with a single deflate call, and throws when zlib
 * cannot start or finish.
 */
#include "services/analytics/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace tb::analytics {

std::string Gzip(std::string_view data) {
  z_stream z{};
  // 15 + 16: a gzip member rather than a bare zlib stream.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start");
  }
  // Sized for the worst case, so one call with Z_FINISH has room to end.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Released before the check below, so the throw does not leak zlib's state.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: did not finish");
  return out;
}

}  // namespace tb::analytics
