/*
 * Drives the Ultrasound card through its I/O ports, as a driver would, and checks sample memory,
 * reset behaviour, voice registers and address decoding. The helpers build on each other: a
 * register number is selected first, then its data port is used, and Poke and Peek set the memory
 * address that way before touching the data byte. Each test builds its own machine, whose card
 * starts in reset, so register 4Ch has to be written with bit 0 set before memory or voices
 * respond.
 */
#include "platform/devices/ultrasound.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/devices/cards.h"
#include "platform/machine.h"

namespace pc {
namespace {

MachineConfig WithCard(uint16_t base, uint16_t kb) {
  MachineConfig c;
  c.Fit(UltrasoundCard(UltrasoundConfig{base, kb}));
  return c;
}

// Register access as a driver does it: number to B+103h, value to B+105h (8 bits) or B+104h (16 bits).
void Set8(Machine& m, uint16_t b, uint8_t reg, uint8_t v) {
  m.Out(static_cast<uint16_t>(b + 0x103), reg);
  m.Out(static_cast<uint16_t>(b + 0x105), v);
}
void Set16(Machine& m, uint16_t b, uint8_t reg, uint16_t v) {
  m.Out(static_cast<uint16_t>(b + 0x103), reg);
  m.Out16(static_cast<uint16_t>(b + 0x104), v);
}
uint8_t Get8(Machine& m, uint16_t b, uint8_t reg) {
  m.Out(static_cast<uint16_t>(b + 0x103), reg);
  return m.In(static_cast<uint16_t>(b + 0x105));
}
// The address goes in two parts, low 16 bits to 43h and the rest to 44h: C1234h becomes 1234h and
// 0Ch.
void Poke(Machine& m, uint16_t b, uint32_t a, uint8_t v) {
  Set16(m, b, 0x43, static_cast<uint16_t>(a & 0xFFFF));
  Set8(m, b, 0x44, static_cast<uint8_t>(a >> 16));
  m.Out(static_cast<uint16_t>(b + 0x107), v);
}
// Sets the address again on each call, so a read does not depend on where the last Poke or Peek
// left it.
uint8_t Peek(Machine& m, uint16_t b, uint32_t a) {
  Set16(m, b, 0x43, static_cast<uint16_t>(a & 0xFFFF));
  Set8(m, b, 0x44, static_cast<uint8_t>(a >> 16));
  return m.In(static_cast<uint16_t>(b + 0x107));
}

TEST(Ultrasound, SampleMemoryKeepsBytesOnlyInInstalledBanks) {
  struct Case { uint16_t kb; bool kept[4]; };
  const Case cases[] = {
      {256, {true, false, false, false}},
      {512, {true, true, false, false}},
      {768, {true, true, true, false}},
      {1024, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    Machine m(WithCard(0x240, c.kb));
    Set8(m, 0x240, 0x4C, 0x01);
    for (uint32_t bank = 0; bank < 4; ++bank) {
      // Banks are 256 KB apart; bank 3 gives C1234h.
      const uint32_t a = bank * 0x40000 + 0x1234;
      Poke(m, 0x240, a, 0xAA);
      EXPECT_EQ(Peek(m, 0x240, a) == 0xAA, c.kept[bank]) << c.kb << " KB, bank " << bank;
    }
  }
}

TEST(Ultrasound, BytesAtNeighbouringAddressesAreSeparate) {
  Machine m(WithCard(0x220, 1024));
  Set8(m, 0x220, 0x4C, 0x01);
  Poke(m, 0x220, 0x00000, 0xAA);
  Poke(m, 0x220, 0x00100, 0x55);
  // Differs from address 0 only in register 43h, while C0000h below differs only in 44h, so losing
  // either part makes two bytes collide.
  Poke(m, 0x220, 0xC0000, 0x11);
  EXPECT_EQ(Peek(m, 0x220, 0x00000), 0xAA);
  EXPECT_EQ(Peek(m, 0x220, 0x00100), 0x55);
  EXPECT_EQ(Peek(m, 0x220, 0xC0000), 0x11);
  // Address lines above bit 19 are not decoded.
  EXPECT_EQ(Peek(m, 0x220, 0x100000), 0xAA);
}

TEST(Ultrasound, HeldInResetTheCardDoesNotAnswer) {
  Machine m(WithCard(0x240, 1024));
  // Power-on: in reset until a driver releases it.
  Poke(m, 0x240, 0, 0xAA);
  EXPECT_EQ(Peek(m, 0x240, 0), 0xFF);
  Set8(m, 0x240, 0x4C, 0x01);
  Poke(m, 0x240, 0, 0xAA);
  EXPECT_EQ(Peek(m, 0x240, 0), 0xAA);
  Set8(m, 0x240, 0x4C, 0x00);
  EXPECT_EQ(Peek(m, 0x240, 0), 0xFF);
  Set8(m, 0x240, 0x4C, 0x01);
  EXPECT_EQ(Peek(m, 0x240, 0), 0xAA) << "a reset keeps the sample memory";
}

TEST(Ultrasound, RegisterFileOfTheReset) {
  Machine m(WithCard(0x260, 512));
  const uint16_t b = 0x260;
  Set8(m, b, 0x4C, 0x01);
  // The low bits hold the voice count less one: 16 voices are written as CFh.
  Set8(m, b, 0x0E, (16 - 1) | 0xC0);
  m.Out(b + 0x102, 5);
  Set8(m, b, 0x00, 0x00);  // voice 5 running
  Set8(m, b, 0x0D, 0x00);
  // A voice register is read back at its write number plus 80h, for the voice selected at B+102h.
  EXPECT_EQ(Get8(m, b, 0x80), 0x00);
  m.Out(b + 0x102, 4);
  EXPECT_EQ(Get8(m, b, 0x80), 0x03) << "other voices untouched";
  // Bit 0 stays set, so this is no reset: the 16 voices and voice 5's control must survive it.
  Set8(m, b, 0x4C, 0x07);
  const Ultrasound& card = *m.card<Ultrasound>();
  EXPECT_EQ(card.ActiveVoices(), 16);
  EXPECT_EQ(card.state().voices[5].control, 0x00);
  EXPECT_EQ(card.state().reset, 0x07);
  EXPECT_EQ(m.In(b + 0x006), 0x00);
  EXPECT_EQ(Get8(m, b, 0x8F) & 0xC0, 0xC0) << "no voice interrupt pending";

  // A reset puts the synthesiser's registers back to their power-on values.
  Set8(m, b, 0x4C, 0x00);
  Set8(m, b, 0x4C, 0x01);
  EXPECT_EQ(card.ActiveVoices(), 14);
  EXPECT_EQ(card.state().voices[5].control, 0x03);
}

TEST(Ultrasound, OnlyTheConfiguredBaseAnswers) {
  Machine m(WithCard(0x240, 1024));
  // Selects port 333h, where a card at 240h listens at 343h, so the release from reset must not
  // reach it.
  Set8(m, 0x230, 0x4C, 0x01);
  Poke(m, 0x230, 0, 0xAA);
  EXPECT_EQ(Peek(m, 0x230, 0), 0xFF);
  EXPECT_FALSE(m.card<Ultrasound>()->Running());
  MachineConfig none;
  none.Remove("gus");
  Machine bare(none);
  EXPECT_EQ(bare.card<Ultrasound>(), nullptr);
  // 347h is the port Peek would read for base 240h; with no card there it gives FFh.
  EXPECT_EQ(bare.In(0x347), 0xFF);
}

}  // namespace
}  // namespace pc
