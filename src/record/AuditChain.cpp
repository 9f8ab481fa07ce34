/*
 * Builds and checks each station's audit hash chain. AuditHash feeds every field of a row, each
 * after its length, into a libsodium SHA-256 state and returns lower-case hex, and NextAuditEntry
 * chains a new row onto a head. VerifyAuditChain sorts the rows by station, sequence and id and
 * walks them one station at a time. A CStationChain keeps the last sequence and hash it accepted
 * and finally compares them with the station's head row.
 */
#include "record/AuditChain.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

namespace record {
namespace {

class CSha256 {
 public:
  CSha256() { crypto_hash_sha256_init(&state_); }
  // The length (8 bytes, big-endian) before the text: "ab"+"c" and "a"+"bc" differ.
  CSha256& Add(std::string_view text) {
    std::array<unsigned char, 8> length{};
    // The length is written big-endian: i = 0 takes bits 56 to 63, so a text of 3 bytes gives 00
    // 00 00 00 00 00 00 03.
    for (size_t i = 0; i < length.size(); ++i) length[i] = static_cast<unsigned char>(text.size() >> (56 - 8 * i));
    crypto_hash_sha256_update(&state_, length.data(), length.size());
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return *this;
  }
  std::string Hex() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    // The array's last byte stays zero and ends the string, so the result is 64 hex characters.
    return hex.data();
  }

 private:
  crypto_hash_sha256_state state_;
};

std::string KindText(const AuditEntry& entry) {
  // A kind name that matches no AuditKind is hashed as it is stored, so such a row's hash can
  // still match.
  return entry.UnknownKind.empty() ? std::string(AuditKindName(entry.Event.Kind)) : entry.UnknownKind;
}

std::string Number(int64_t number) { return std::to_string(number); }

// Sequences `first` to `last` as words: "row 4" or "rows 4 to 6".
std::string Rows(int64_t first, int64_t last) {
  return first == last ? "row " + Number(first) : "rows " + Number(first) + " to " + Number(last);
}

// Checks one station's rows, in sequence order (rows of one sequence in id order).
class CStationChain {
 public:
  CStationChain(std::string station, std::vector<std::string>& problems)
      : station_(std::move(station)), problems_(problems) {}

  void Check(const AuditEntry& entry) {
    // A sequence at or below the last accepted one is reported and skipped, and last_ and
    // previous_ stay on the earlier row.
    if (entry.Sequence <= last_) {
      Say("a second row " + Number(entry.Sequence) + " (id " + Number(entry.Id) + ") was inserted");
      return;
    }
    if (entry.Sequence > last_ + 1) {
      // A gap is reported here: last_ 3 followed by row 6 gives "rows 4 to 5 deleted". The
      // previous hash is not compared after a gap, because the row it should name is missing.
      Say(Rows(last_ + 1, entry.Sequence - 1) + " deleted");
    } else if (entry.PreviousHash != previous_) {
      Say("row " + Number(entry.Sequence) + " does not follow row " + Number(last_) +
          " (its previous hash differs): a row before it was replaced");
    }
    if (AuditHash(entry) != entry.Hash) {
      Say("row " + Number(entry.Sequence) + " was edited (its hash does not match its content)");
    }
    previous_ = entry.Hash;
    last_ = entry.Sequence;
  }

  void CheckHead(const AuditHead* head) {
    if (!head) {
      // Rows without a head are reported, and a station with neither rows nor head says nothing.
      if (last_ > 0) Say("its head row was deleted");
      return;
    }
    // With a head count of 7 after row 5 the report is "rows 6 to 7 deleted"; with a count of 3
    // after row 5 it is "rows 4 to 5 inserted".
    if (head->Count > last_) {
      Say(Rows(last_ + 1, head->Count) + " deleted (the head counts " + Number(head->Count) + ")");
    } else if (head->Count < last_) {
      Say(Rows(head->Count + 1, last_) + " inserted after the head's last row " + Number(head->Count));
    } else if (head->LastHash != previous_) {
      Say("row " + Number(last_) + " is not the one the head names: it was replaced or edited");
    }
  }

 private:
  void Say(const std::string& problem) { problems_.push_back("audit of station " + station_ + ": " + problem); }

  const std::string station_;
  std::vector<std::string>& problems_;
  int64_t last_ = 0;
  std::string previous_ = kAuditGenesis;
};

}  // namespace

const std::string kAuditGenesis(64, '0');

std::string AuditHash(const AuditEntry& entry) {
  // sodium_init runs once. If it fails, every hash comes back empty and no stored hash will match
  // it.
  static const bool ready = sodium_init() >= 0;
  if (!ready) return {};
  const AuditEvent& event = entry.Event;
  return CSha256()
      .Add(entry.PreviousHash)
      .Add(entry.Station)
      .Add(Number(entry.Sequence))
      .Add(entry.At)
      .Add(KindText(entry))
      .Add(event.Operator)
      .Add(event.Engineer)
      .Add(event.Field)
      .Add(event.OldValue)
      .Add(event.NewValue)
      .Add(event.Detail)
      .Hex();
}

AuditEntry NextAuditEntry(const AuditEvent& event, const AuditHead& head, const std::string& station,
                          const std::string& at) {
  AuditEntry entry;
  entry.Station = station;
  entry.Sequence = head.Count + 1;
  entry.At = at;
  entry.Event = event;
  // A first row (Count 0) chains to the genesis value instead of the head's LastHash.
  entry.PreviousHash = head.Count == 0 ? kAuditGenesis : head.LastHash;
  entry.Hash = AuditHash(entry);
  return entry;
}

std::vector<std::string> VerifyAuditChain(std::vector<AuditEntry> entries, const std::vector<AuditHead>& heads) {
  std::sort(entries.begin(), entries.end(), [](const AuditEntry& a, const AuditEntry& b) {
    return std::tie(a.Station, a.Sequence, a.Id) < std::tie(b.Station, b.Sequence, b.Id);
  });
  std::map<std::string, const AuditHead*> headOf;
  for (const AuditHead& head : heads) headOf[head.Station] = &head;
  // Stations that have rows but no head get a null head, so their rows are still checked. The map
  // is ordered by station like the sorted rows, so a single iterator passes over the rows once.
  for (const AuditEntry& entry : entries) headOf.try_emplace(entry.Station, nullptr);
  std::vector<std::string> problems;
  auto next = entries.begin();
  for (const auto& [station, head] : headOf) {
    CStationChain chain(station, problems);
    for (; next != entries.end() && next->Station == station; ++next) chain.Check(*next);
    chain.CheckHead(head);
  }
  return problems;
}

}  // namespace record
