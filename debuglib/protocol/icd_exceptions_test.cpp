/*
 * Pins down how the protocol exceptions are caught and how WithPrefix treats them. The
 * static_asserts fix the class tree at compile time, so moving a class under another base breaks
 * the build here. The tests then run WithPrefix around throwing and returning bodies: our
 * exceptions gain the prefix in place, foreign ones pass through unchanged, and a plain return
 * value comes out as it went in.
 */
#include "debuglib/protocol/icd_exceptions.h"

#include <stdexcept>
#include <type_traits>

#include <gtest/gtest.h>

namespace jx::dbg {
namespace {

// Reads in the order "child is a parent", the reverse of std::is_base_of's own argument order.
template <typename Child, typename Parent>
constexpr bool kIsA = std::is_base_of_v<Parent, Child>;

// The tree as callers catch it.
static_assert(kIsA<EICDException, std::exception>);
static_assert(kIsA<EicdvDriversNotFound, EicdVException>);
static_assert(kIsA<EICDTAVNoAck, EICDTAVLinkLevel>);
static_assert(kIsA<EICDTAVNoRsp, EICDTAVLinkLevel>);
static_assert(kIsA<EICDMCNoRsp, EICDMCLinkLevel>);
static_assert(kIsA<EICDDebugNotHalted, EICDDebuggerException>);
static_assert(kIsA<EICDDebugNotReset, EICDDebuggerException>);
// The negated checks matter to handlers: a bad reply or a wrong checksum must not land in a catch
// meant for a silent link.
static_assert(!kIsA<EICDTAVBadRsp, EICDTAVLinkLevel>);
static_assert(!kIsA<EICDMCNoRsp, EICDTAVLinkLevel>);
static_assert(!kIsA<EICDTAVInvalidCheckSum, EICDTAVLinkLevel>);
static_assert(kIsA<EICDTAVBadCommand, EICDException> && kIsA<EICDTAVDifferentCommand, EICDException> &&
              kIsA<EICDTAVFirmwareNeedsReloading, EICDException> && kIsA<EICDTAVRS232LinkFailed, EICDException> &&
              kIsA<EICDMCBadCommand, EICDException> && kIsA<EICDCannotChangeBaudRate, EICDException> &&
              kIsA<EICDInvalidBaudRate, EICDException> && kIsA<EICDnoresponse, EICDException> &&
              kIsA<EICDMemoryVerifyFailed, EICDException> && kIsA<EICDMemoryWriteFailed, EICDException> &&
              kIsA<EICDMemoryReadFailed, EICDException>);

TEST(Exceptions, PrefixesNestOutermostFirstAndKeepTheObject) {
  const EICDException* thrown = nullptr;
  try {
    WithPrefix("Cannot start firmware reload: ", [&] {
      WithPrefix("Could not change baud rate: ", [&] {
        try {
          throw EICDTAVNoAck("Did not ack message 11");
        } catch (const EICDException& e) {
          // The address is kept to show later that the prefixes were added to this very object; a
          // handler throwing a copy would change it and could slice off the derived type.
          thrown = &e;
          throw;
        }
      });
    });
    FAIL();
  } catch (const EICDTAVLinkLevel& e) {
    EXPECT_EQ(&e, thrown) << "the same object travels up";
    EXPECT_NE(dynamic_cast<const EICDTAVNoAck*>(&e), nullptr);
    EXPECT_STREQ(e.what(), "Cannot start firmware reload: Could not change baud rate: Did not ack message 11");
  }
}

TEST(Exceptions, OtherExceptionsPassThePrefixUntouched) {
  try {
    WithPrefix("Prefix: ", [] { throw std::runtime_error("I/O error"); });
    FAIL();
  } catch (const EICDException&) {
    FAIL() << "not one of ours";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "I/O error");
  }
}

TEST(Exceptions, PrefixHandlerReturnsTheBodysValue) {
  EXPECT_EQ(WithPrefix("x", [] { return 42; }), 42);
}

}  // namespace
}  // namespace jx::dbg
