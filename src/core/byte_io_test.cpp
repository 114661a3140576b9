/*
 * Checks ByteWriter against ByteReader, and checks the reader's failure rules on short input.
 */
#include "core/byte_io.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteIo, RoundTripLittleEndian) {
  ByteWriter w;
  w.U8(1);
  w.U16(0x0302);
  w.U32(0x07060504);
  w.I32(-2);
  w.Bytes("xy");
  // Offset 3 is the 32-bit field after the 1-byte and 2-byte ones; it is written low byte first,
  // so b[3] becomes 0xDD.
  w.PatchU32(3, 0xAABBCCDD);
  const auto& b = w.bytes();
  // 1 + 2 + 4 + 4 + 2 bytes.
  ASSERT_EQ(b.size(), 13u);
  EXPECT_EQ(b[3], 0xDD);
  ByteReader r(b.data(), b.size());
  EXPECT_EQ(r.U8(), 1);
  EXPECT_EQ(r.U16(), 0x0302);
  EXPECT_EQ(r.U32(), 0xAABBCCDDu);
  EXPECT_EQ(r.I32(), -2);
  EXPECT_EQ(r.View(2), "xy");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteIo, ShortInputFailsAndStaysFailed) {
  const std::uint8_t b[3] = {1, 2, 3};
  ByteReader r(b, 3);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.U8(), 0);  // once failed, every read yields 0
  ByteReader s(b, 3);
  EXPECT_FALSE(s.Seek(4));
  ByteReader t(b, 3);
  char out[4] = {};
  EXPECT_FALSE(t.Bytes(out, 4));
  EXPECT_EQ(t.pos(), 0u);
  ByteReader u(b, 3);
  // Has compares n with size minus position, so SIZE_MAX cannot wrap the sum.
  EXPECT_FALSE(u.Skip(SIZE_MAX));  // no overflow in the bounds check
}

}  // namespace
