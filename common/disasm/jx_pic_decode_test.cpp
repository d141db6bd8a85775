/*
 * Checks the decoders against fixed expected lines, without any outside tool. Tables of cases run
 * through the number formatting, then through the 12-bit and 14-bit decoders with a default
 * context, and then through the same decoders with an image whose preceding words select a page.
 * The PIC18 tests differ in that their rows depend on order: one decoder object carries a first
 * word from one call to a later one, so moving a row can change the text expected of the rows
 * after it.
 */
#include "common/disasm/jx_pic_decode.h"

#include <vector>

#include <gtest/gtest.h>

namespace jx::jxw {
namespace {

struct ByteOperandCase {
  uint16_t value;
  uint8_t format;
  const char* text;
};

// The values sit at the points where the text changes: 9 is the last one written bare, 0x0A the
// first with a base mark. 0xA0 needs a leading zero in the assembler format, while 0x10 does not.
TEST(FormatByteOperand, WritesEachNumberFormat) {
  const ByteOperandCase cases[] = {
      {0x0A, kSimple, "A"},   {0x0A, kAsm, "0Ah"},   {0x0A, kC, "0xA"},
      {0x12, kSimple, "12"},  {0x12, kAsm, "12h"},   {0x12, kC, "0x12"},
      {0xFF, kSimple, "FF"},  {0xFF, kAsm, "0FFh"},  {0xFF, kC, "0xFF"},
      {0x09, kAsm, "9"},      {0x09, kC, "9"},       {0x00, kC, "0"},
      {0x10, kAsm, "10h"},    {0xA0, kAsm, "0A0h"},  {0x1F, kC, "0x1F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatByteOperand(c.value, c.format), c.text)
        << std::hex << c.value << " format " << int(c.format);
  }
}

TEST(HexHelpers, DigitsAndWords) {
  // Only the low four bits count, so 0x1C gives the digit for 0xC.
  EXPECT_EQ(HexDigit(0x1C), 'C');
  EXPECT_EQ(HexDigit(5), '5');
  EXPECT_EQ(FormatHexWord(0x12), "0012");
  EXPECT_EQ(FormatHexWord(0xBEEF), "BEEF");
}

struct WordCase {
  uint16_t word;
  const char* text;
};

// Words at position 0 of an empty image, simple numbers, labels off.
TEST(Decode12BitInstruction, WritesEveryRowOfTheTable) {
  // Expected operands can be traced from the bits. 0x4A3 has 5 in bits 7-5 and 3 in the low five
  // bits, hence "3,5". 0xBFF keeps nine target bits, 0x1FF, while 0x912 keeps eight, 0x12. Words
  // above 0xFFF are wider than the core and give empty text.
  const WordCase cases[] = {
      {0x1000, ""},           {0xFFFF, ""},
      {0x4A3, "BCF    3,5"},  {0x5C3, "BSF    3,6"},   {0x61F, "BTFSC  1F,0"},
      {0x7E5, "BTFSS  5,7"},  {0x8FF, "RETLW  FF"},    {0x912, "CALL   0012"},
      {0xA05, "GOTO   0005"}, {0xBFF, "GOTO   01FF"},  {0xC0A, "MOVLW  A"},
      {0xD01, "IORLW  1"},    {0xE80, "ANDLW  80"},    {0xF55, "XORLW  55"},
      {0x0A5, "SUBWF  5,F"},  {0x0C5, "DECF   5,W"},   {0x3E5, "INCFSZ 5,F"},
      {0x2C5, "DECFSZ 5,W"},  {0x31F, "RRF    1F,W"},  {0x37F, "RLF    1F,F"},
      {0x220, "MOVF   0,F"},  {0x060, "CLRF   0"},     {0x07F, "CLRF   1F"},
      {0x020, "MOVWF  0"},    {0x03A, "MOVWF  1A"},    {0x005, "TRIS   5"},
      {0x007, "TRIS   7"},    {0x000, "NOP"},          {0x002, "OPTION"},
      {0x003, "SLEEP"},       {0x004, "CLRWDT"},       {0x040, "CLRW"},
      {0x001, "???"},         {0x008, "???"},          {0x01F, "???"},
      {0x041, "???"},         {0x05F, "???"},
  };
  const DecodeContext context;
  for (const auto& c : cases) {
    EXPECT_EQ(Decode12BitInstruction(c.word, context), c.text) << std::hex << c.word;
  }
}

TEST(Decode14BitInstruction, WritesEveryRowOfTheTable) {
  // In 0x1085 the bit number is in bits 9-7, here 1, and the register in the low seven, here 5.
  // Bit 7 alone picks the destination in 0x0285 (F) and 0x0305 (W). Literal words such as 0x3112
  // have no mnemonic, but their text still starts with two blanks.
  const WordCase cases[] = {
      {0x4000, ""},            {0xFFFF, ""},
      {0x3012, "MOVLW  12"},   {0x3412, "RETLW  12"},   {0x3812, "IORLW  12"},
      {0x3912, "ANDLW  12"},   {0x3A12, "XORLW  12"},   {0x3C12, "SUBLW  12"},
      {0x3E12, "ADDLW  12"},   {0x3112, "  12"},        {0x3DFF, "  FF"},
      {0x3F05, "  5"},         {0x2005, "CALL   0005"}, {0x2FFF, "GOTO   07FF"},
      {0x1085, "BCF    5,1"},  {0x1785, "BSF    5,7"},  {0x1B7F, "BTFSC  7F,6"},
      {0x1F85, "BTFSS  5,7"},  {0x0185, "CLRF   5"},    {0x0100, "CLRW"},
      {0x017F, "CLRW"},        {0x0285, "SUBWF  5,F"},  {0x0305, "DECF   5,W"},
      {0x0BFF, "DECFSZ 7F,F"}, {0x0F05, "INCFSZ 5,W"},  {0x0E85, "SWAPF  5,F"},
      {0x0085, "MOVWF  5"},    {0x0065, "TRIS   5"},    {0x0067, "TRIS   7"},
      {0x0000, "NOP"},         {0x0008, "RETURN"},      {0x0009, "RETFIE"},
      {0x0062, "OPTION"},      {0x0063, "SLEEP"},       {0x0064, "CLRWDT"},
      {0x0070, "???"},         {0x0001, "???"},         {0x0068, "???"},
  };
  const DecodeContext context;
  for (const auto& c : cases) {
    EXPECT_EQ(Decode14BitInstruction(c.word, context), c.text) << std::hex << c.word;
  }
}

TEST(Decode12BitInstruction, LabelsAndNumberFormats) {
  // One context is changed step by step, so each setting stays in force until it is assigned
  // again.
  DecodeContext context;
  context.labels_on = true;
  // The L prefix is put before a four-digit target: 0xB12 & 0x1FF = 0x112 gives L0112. The call in
  // the next check keeps only eight bits and gives L0012.
  EXPECT_EQ(Decode12BitInstruction(0xB12, context), "GOTO   L0112");
  EXPECT_EQ(Decode12BitInstruction(0x912, context), "CALL   L0012");
  context.labels_on = false;
  context.number_format = kAsm;
  EXPECT_EQ(Decode12BitInstruction(0xC0A, context), "MOVLW  0Ah");
  EXPECT_EQ(Decode12BitInstruction(0x6BF, context), "BTFSC  1Fh,5");
  context.number_format = kC;
  EXPECT_EQ(Decode12BitInstruction(0xC0A, context), "MOVLW  0xA");
  EXPECT_EQ(Decode12BitInstruction(0x3F0, context), "INCFSZ 0x10,F");
  context.number_format = kSimple;
  EXPECT_EQ(Decode12BitInstruction(0xC0A, context), "MOVLW  A");
}

// The word before a GOTO or CALL (and the one before that) can select its page.
struct PageCase {
  // Listed in address order, so the last entry is the word directly before the decoded one. There
  // must not be more entries than the position has words below it.
  std::vector<uint16_t> before;  // words just before the decoded one
  uint16_t position;             // word address of the decoded word
  uint16_t word;
  const char* text;
};

TEST(Decode14BitInstruction, PageBitsFromPositionAndPageSelection) {
  // Three rows show how the sources combine. 0x3008 with 0x008A replaces page 0x1800 of position
  // 0x1810 by 0x08 << 8 = 0x0800. 0x120A two words back takes 0x1000 away from position 0x1010.
  // 0x018A directly before the jump clears the page after the bit set by 0x158A has been applied.
  const PageCase cases[] = {
      {{}, 0x0000, 0x2805, "GOTO   0005"},
      {{0x158A}, 0x0010, 0x2805, "GOTO   0805"},          // BSF PCLATH,3
      {{0x3018, 0x008A}, 0x0010, 0x2805, "GOTO   1805"},  // MOVLW 0x18; MOVWF PCLATH
      {{0x3008, 0x008A}, 0x1810, 0x2805, "GOTO   0805"},
      {{}, 0x1810, 0x2805, "GOTO   1805"},                // the position's own page
      {{0x118A}, 0x0810, 0x2005, "CALL   0005"},          // BCF PCLATH,3
      {{0x160A}, 0x0010, 0x2005, "CALL   1005"},          // BSF PCLATH,4
      {{0x120A, 0x0000}, 0x1010, 0x2005, "CALL   0005"},  // BCF PCLATH,4 two words back
      {{0x158A, 0x160A}, 0x0010, 0x2005, "CALL   1805"},  // both bits, from P2 and P1
      {{0x158A, 0x118A}, 0x0010, 0x2005, "CALL   0805"},  // P2's test is applied last
      {{0x018A}, 0x1810, 0x2805, "GOTO   0005"},          // CLRF PCLATH
      {{0x158A, 0x018A}, 0x0010, 0x2805, "GOTO   0005"},  // CLRF PCLATH clears P2's page
      {{0x0000, 0x008A}, 0x0010, 0x2805, "GOTO   0005"},  // MOVWF PCLATH without MOVLW
  };
  for (const auto& c : cases) {
    // The filler 0xFFFF matches none of the page-select patterns, so only the words placed from
    // the case can change the target.
    std::vector<uint16_t> image(16384, 0xFFFF);
    for (size_t i = 0; i < c.before.size(); ++i) {
      // Puts the words so that they end just below the position: two words before 0x0010 go to
      // 0x000E and 0x000F.
      image[c.position - c.before.size() + i] = c.before[i];
    }
    DecodeContext context;
    context.position = c.position;
    // The context only views the vector, so the image has to outlive the decode call; both live
    // for one pass of the loop.
    context.image = image;
    EXPECT_EQ(Decode14BitInstruction(c.word, context), c.text)
        << std::hex << c.word << " at " << c.position;
  }
}

TEST(Decode12BitInstruction, PageBitsFromPositionAndStatusBits) {
  // Starting from the page in bits 10-9 of the position, 0x0610 gives 0x600; 0x4A3 before it
  // clears 0x200 and leaves 0x0405. In the row with 0x5C3 and 0x5A3 the nearer word, 0x5A3,
  // matches first and ends the search, so 0x400 is not added.
  const PageCase cases[] = {
      {{0x5A3}, 0x0010, 0xA05, "GOTO   0205"},          // BSF STATUS,5
      {{0x5C3}, 0x0010, 0xA05, "GOTO   0405"},          // BSF STATUS,6
      {{0x5A3, 0x000}, 0x0010, 0xA05, "GOTO   0205"},   // two words back
      {{}, 0x0610, 0x905, "CALL   0605"},               // the position's own page
      {{0x4A3}, 0x0610, 0xA05, "GOTO   0405"},          // BCF STATUS,5
      {{0x4C3, 0x000}, 0x0610, 0xA05, "GOTO   0205"},   // BCF STATUS,6 two words back
      {{0x5C3, 0x5A3}, 0x0010, 0xA05, "GOTO   0205"},   // only the first matching rule
      {{0x4A3, 0x5C3}, 0x0610, 0xA05, "GOTO   0405"},   // clearing tests come first
      {{0x5A3}, 0x0001, 0xA05, "GOTO   0005"},          // below position 2 no look-back
  };
  for (const auto& c : cases) {
    std::vector<uint16_t> image(16384, 0xFFFF);
    for (size_t i = 0; i < c.before.size(); ++i) {
      image[c.position - c.before.size() + i] = c.before[i];
    }
    DecodeContext context;
    context.position = c.position;
    context.image = image;
    EXPECT_EQ(Decode12BitInstruction(c.word, context), c.text)
        << std::hex << c.word << " at " << c.position;
  }
}

TEST(AdjustPageBits, ShortImageIsNotReadPastItsEnd) {
  std::vector<uint16_t> image = {0x158A};
  DecodeContext context;
  // AdjustPageBits is called directly here, so the test has to set the flag that
  // Decode14BitInstruction would otherwise set itself.
  context.is_14bit = true;
  context.image = image;
  uint16_t target = 5;
  AdjustPageBits(0x0005, target, context);  // P1 and P2 lie beyond the image
  EXPECT_EQ(target, 5);
  // The target is changed in place, so it is set again before the second call. At position 1 the
  // word before is 0x158A at index 0, which adds 0x0800, and there is no second word back to read.
  target = 5;
  AdjustPageBits(0x0001, target, context);
  EXPECT_EQ(target, 0x0805);
}

struct Pic18Case {
  uint16_t word;
  // A word index, not a byte address; branch targets are worked out from twice this value.
  uint32_t index;
  const char* text;
};

// One decoding run: the rows follow each other through the same pending first word.
TEST(DecodePic18Instruction, WritesTheTableInOneRun) {
  // Branch targets are byte addresses relative to the next word: 0xD012 at index 0x80 gives 0x100
  // + 2 + 2 * 0x12 = 0x126. 0xE080 at index 0 goes back 0x100 bytes from 2 and shows the wrapped
  // value FFFFFF02. For 0xED12 with 0xF034 the two parts join to 0x3412, doubled to 6824. 0xFFFF
  // completes a waiting 0xEFFF, but with nothing waiting it reads NOP(FFFF).
  const Pic18Case cases[] = {
      {0x6E80, 0, "MOVWF  F80"},      {0x6E7F, 0, "MOVWF  7F"},
      {0x6F12, 0, "MOVWF  x12"},      {0xD012, 0x80, "BRA    0126"},
      {0xED12, 0, ""},                {0xF034, 1, "CALL   6824,1"},
      {0xEC12, 0, ""},                {0xF034, 1, "CALL   6824"},
      {0xEF12, 0, ""},                {0xF034, 1, "GOTO   6824"},
      {0xEFFF, 0, ""},                {0xFFFF, 1, "GOTO   1FFFFE"},
      {0xEE12, 0, ""},                {0xF034, 1, "LFSR  FSR1,234"},
      {0xC123, 0, ""},                {0xF456, 1, "MOVFF  123,456"},
      {0xC012, 0, ""},                {0xF0FF, 1, "MOVFF  12,FF"},
      {0xFFFF, 0, "NOP(FFFF)"},       {0xF123, 0, "???"},
      {0x00FF, 0, "RESET"},           {0x00E0, 0, "TRAP"},
      {0x00E1, 0, "TRET"},            {0x0812, 0, "SUBLW  12"},
      {0x0E05, 0, "MOVLW  05"},       {0x0FFF, 0, "ADDLW  FF"},
      {0x0D00, 0, "MULLW  00"},       {0x010F, 0, "MOVLB  F"},
      {0x0011, 0, "RETFIE 1"},        {0x0012, 0, "RETURN 0"},
      {0x0014, 0, "???"},             {0x001F, 0, "???"},
      {0x0280, 0, "MULWF  F80"},      {0x0512, 0, "DECF   x12,W"},
      {0x0612, 0, "DECF   12,F"},     {0x0000, 0, "NOP   "},
      {0x0003, 0, "SLEEP "},          {0x0004, 0, "CLRWDT"},
      {0x0005, 0, "PUSH  "},          {0x0006, 0, "POP   "},
      {0x0007, 0, "DAW   "},          {0x0008, 0, "TBLRD*"},
      {0x0009, 0, "TBLRD*+"},         {0x000A, 0, "TBLRD*-"},
      {0x000B, 0, "TBLRD+*"},         {0x000C, 0, "TBLWT*"},
      {0x000F, 0, "TBLWT+*"},         {0x0001, 0, ""},
      {0x0002, 0, ""},                {0x0020, 0, "???"},
      {0x0110, 0, "???"},             {0x12FF, 0, "IORWF  FFF,F"},
      {0x2212, 0, "ADDWFC 12,F"},     {0x4B12, 0, "INFSNZ x12,F"},
      {0x5C00, 0, "SUBWF  00,W"},     {0x6012, 0, "CPFSLT 12"},
      {0x6B12, 0, "CLRF   x12"},      {0x7E81, 0, "BTG    F81.7"},
      {0x8112, 0, "BSF    x12.0"},    {0x9A12, 0, "BCF    12.5"},
      {0xA012, 0, "BTFSS  12.0"},     {0xB012, 0, "BTFSC  12.0"},
      {0xD7FF, 0x10, "BRA    0020"},  {0xDBFF, 0x10, "RCALL  0820"},
      {0xE0FE, 0x10, "BZ    001E"},   {0xE780, 0x80, "BNN   0002"},
      {0xE5FF, 0, "BNOV  0000"},      {0xE080, 0, "BZ    FFFFFF02"},
      {0xE800, 0, "???"},             {0xEBFF, 0, "???"},
  };
  isa::Pic18Decoder run;
  for (const auto& c : cases) {
    EXPECT_EQ(DecodePic18Instruction(run, c.word, c.index), c.text) << std::hex << c.word;
  }
}

TEST(DecodePic18Instruction, PendingFirstWordBelongsToItsRun) {
  isa::Pic18Decoder listing;
  // Two decoders take turns below, so a first word kept anywhere but in its own object would show
  // up in the other's text.
  isa::Pic18Decoder window;
  EXPECT_EQ(DecodePic18Instruction(listing, 0xED12, 0), "");
  // Another run decodes its own words meanwhile; neither sees the other's first word.
  EXPECT_EQ(DecodePic18Instruction(window, 0xF034, 7), "???");
  // The window now holds a first word of its own while the listing still waits for the second half
  // of 0xED12.
  EXPECT_EQ(DecodePic18Instruction(window, 0xEE00, 8), "");
  // Words between a first word and its completion leave it pending.
  EXPECT_EQ(DecodePic18Instruction(listing, 0x0E05, 1), "MOVLW  05");
  EXPECT_EQ(DecodePic18Instruction(listing, 0xF034, 2), "CALL   6824,1");
  // The pair was completed by the call before, so nothing is pending and 0xFFFF is read as a word
  // of its own.
  EXPECT_EQ(DecodePic18Instruction(listing, 0xFFFF, 3), "NOP(FFFF)");
  // The window's first word has outlasted the listing's calls in between: 0xEE00 supplies FSR0 and
  // the upper digit 0, 0xF012 the low byte 12.
  EXPECT_EQ(DecodePic18Instruction(window, 0xF012, 9), "LFSR  FSR0,012");
}

}  // namespace
}  // namespace jx::jxw
