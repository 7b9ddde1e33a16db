/*
 * Builds header checksums with one CRC generator: the header gets its own CRC, and both data areas
 * are chained into a single data CRC.
 */
#include "platform/client/records.h"

#include "platform/client/crc.h"

FileHdrChecksum::FileHdrChecksum(const void* header, size_t headerLength, const void* data1, size_t length1,
                                 const void* data2, size_t length2, bool withData)
    : valid_(true), withData_(withData) {
  crc_generator* g = crc_create(1);
  // A null pointer counts as zero bytes, whatever length it comes with.
  headerCrc_ = crc_calculate(g, header, header ? headerLength : 0, 0);
  if (withData) {
    dataCrc_ = crc_calculate(g, data1, data1 ? length1 : 0, 0);
    // The previous result is the seed, so data2 continues data1's CRC.
    dataCrc_ = crc_calculate(g, data2, data2 ? length2 : 0, dataCrc_);
  }
  crc_destroy(g);
}

bool FileHdrChecksum::DataHeaderMatch(const FileHdrChecksum& other) const {
  if (!valid_ || !other.valid_ || headerCrc_ != other.headerCrc_) return false;
  // When either side has no data CRC, the header CRC alone decides the match.
  return !(withData_ && other.withData_) || dataCrc_ == other.dataCrc_;
}
