/*
 * Runs raw telnet bytes through a state machine that survives between calls, so a command may be
 * split at any byte. Plain data and ordinary commands are copied straight on, while a
 * subnegotiation collects in a buffer and is released or discarded as a whole at its end. The
 * first byte after its start, the option, decides whether it may pass, and its length can still
 * rule it out later.
 */
#include "platform/host/line/telnet_input_filter.h"

#include <utility>

namespace platform {
namespace {

constexpr std::uint8_t Iac = 255;
constexpr std::uint8_t Sb = 250;
constexpr std::uint8_t Se = 240;
constexpr std::uint8_t Will = 251;
constexpr std::uint8_t Dont = 254;

}  // namespace

TelnetInputFilter::TelnetInputFilter(OptionInEffect in_effect, std::size_t limit_bytes)
    : in_effect_(std::move(in_effect)), limit_bytes_(limit_bytes) {}

void TelnetInputFilter::Filter(std::span<const std::uint8_t> raw,
                               std::vector<std::uint8_t>& passed) {
  for (std::uint8_t byte : raw) {
    switch (state_) {
      case State::Data:
        if (byte == Iac)
          state_ = State::Command;
        else
          passed.push_back(byte);
        break;
      case State::Command:
        Command(byte, passed);
        break;
      case State::Option:  // the option of WILL, WONT, DO or DONT, whatever its value
        passed.push_back(byte);
        state_ = State::Data;
        break;
      case State::SubnegotiationOption:
        held_ = {Iac, Sb, byte};
        dropping_ = !in_effect_(byte);
        state_ = State::Subnegotiation;
        break;
      case State::Subnegotiation:
        if (byte == Iac) {
          state_ = State::SubnegotiationIac;
          break;
        }
        // While dropping, the bytes are still read to find the end, but the buffer no longer
        // grows.
        if (held_.size() >= limit_bytes_) dropping_ = true;
        if (!dropping_) held_.push_back(byte);
        break;
      case State::SubnegotiationIac:
        if (byte == Iac) {  // a doubled IAC: data byte 255
          // The pair needs two places: with a limit of 512 and 511 bytes held, 512 >= 512 drops
          // it, while 510 held still fits.
          if (held_.size() + 1 >= limit_bytes_) dropping_ = true;
          if (!dropping_) held_.insert(held_.end(), {Iac, Iac});
          state_ = State::Subnegotiation;
          break;
        }
        // SE ends the subnegotiation; any other command ends it too, as the library would end
        // it, and is then a command of its own.
        EndSubnegotiation(passed);
        // Comes after EndSubnegotiation, which sets the state to Data; the command may need Option
        // or SubnegotiationOption instead.
        if (byte != Se) Command(byte, passed);
        break;
    }
  }
}

void TelnetInputFilter::Command(std::uint8_t byte, std::vector<std::uint8_t>& passed) {
  if (byte == Sb) {
    state_ = State::SubnegotiationOption;
    return;
  }
  // A doubled IAC in plain data also comes here and stays doubled, so the library still reads it
  // as data byte 255.
  passed.insert(passed.end(), {Iac, byte});
  state_ = byte >= Will && byte <= Dont ? State::Option : State::Data;
}

void TelnetInputFilter::EndSubnegotiation(std::vector<std::uint8_t>& passed) {
  if (!dropping_) {
    passed.insert(passed.end(), held_.begin(), held_.end());
    passed.insert(passed.end(), {Iac, Se});
  }
  held_.clear();
  dropping_ = false;
  state_ = State::Data;
}

}  // namespace platform
