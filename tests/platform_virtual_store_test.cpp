/*
 * Checks how a refused or missing machine-wide registry key is redirected to a per-user copy,
 * using tables of cases and no real registry. The first test pins down the path mapping. The
 * second passes a callback that plays the registry, answering each open with a chosen error code
 * and recording which roots were tried; it relies on the same mapping for the path it expects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/virtual_store.h"

namespace {

using platform::Handle;
using platform::OpenWithVirtualStore;
using platform::VirtualStorePath;

// The per-user copy follows the system's bitness: WOW6432Node only on 64-bit Windows.
TEST(VirtualStore, PathFollowsTheSystemsBitness) {
  struct Case {
    const char* path;
    bool system_is_64_bit;
    const char* per_user;
  };
  // An empty result means the path has no per-user copy: it must lie below SOFTWARE, matched in
  // any case and as a whole component, so SOFTWAREX does not count.
  const Case cases[] = {
      {"SOFTWARE\\Kelvadrin\\Voggle", true,
       "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\WOW6432Node\\Kelvadrin\\Voggle"},
      {"SOFTWARE\\Kelvadrin\\Voggle", false, "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\Kelvadrin\\Voggle"},
      {"Software\\Kelvadrin", false, "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\Kelvadrin"},
      {"SOFTWARE\\", true, ""},
      {"SOFTWARE", true, ""},
      {"SYSTEM\\Kelvadrin", true, ""},
      {"SOFTWAREX\\Kelvadrin", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualStorePath(c.path, c.system_is_64_bit), c.per_user) << c.path << " " << c.system_is_64_bit;
  }
}

// Which keys are tried, and what the caller is told.
TEST(VirtualStore, FallsBackOnlyWhereTheMachineKeyIsRefusedOrMissing) {
  struct Case {
    Handle root;
    bool create;
    // Where the per-user key must not be tried, its answer is still ok, so a wrong fallback after
    // a failure would change the result too.
    long machine, user;  // the answers for each key
    long result;
    bool user_tried;
  };
  const Handle hklm = platform::kHkeyLocalMachine, hkcu = platform::kHkeyCurrentUser;
  const long ok = platform::kErrorSuccess, denied = platform::kErrorAccessDenied,
             missing = platform::kErrorFileNotFound, bad = platform::kErrorInvalidHandle;
  // If both opens fail, the machine key's error is reported: denied then missing gives denied.
  const Case cases[] = {
      {hklm, false, ok, ok, ok, false},
      {hklm, true, denied, ok, ok, true},
      {hklm, false, denied, ok, ok, true},
      {hklm, false, missing, ok, ok, true},      // saved per user before
      {hklm, true, missing, ok, missing, false},  // creating, a missing key is not a refusal
      {hklm, false, denied, missing, denied, true},
      {hklm, true, denied, denied, denied, true},
      {hklm, false, bad, ok, bad, false},
      {hkcu, false, denied, ok, denied, false},   // only machine keys are virtualized
  };
  for (const Case& c : cases) {
    std::vector<Handle> tried;
    const long rc = OpenWithVirtualStore(c.root, "SOFTWARE\\Kelvadrin\\Voggle", c.create, false,
                                         [&](Handle under, const std::string& path) {
                                           tried.push_back(under);
                                           // The current call is already counted, so size 2 means
                                           // the fallback; a first open under hkcu is the caller's
                                           // own root and gets the machine answer.
                                           if (under == hkcu && tried.size() == 2) {
                                             EXPECT_EQ(path, VirtualStorePath("SOFTWARE\\Kelvadrin\\Voggle", false));
                                             return c.user;
                                           }
                                           return c.machine;
                                         });
    SCOPED_TRACE(testing::Message() << "create " << c.create << ", machine " << c.machine << ", user " << c.user);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(tried.size() == 2, c.user_tried);
  }
}

}  // namespace
