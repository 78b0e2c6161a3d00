/*
 * Puts together the simulator's manual: one raw string literal with the options, line timing,
 * trace format and drive model, followed by whatever commandHelp() returns. The figures in the
 * literal are typed in, not computed from the constants they describe, so the compiler does not
 * notice when the two drift apart. A new default latency in FirmwarePort, a new scale in
 * firmware_scales.h or another line speed in line_settings.cpp has to be carried over here by
 * hand. The command list is joined on at each call, so its wording is kept outside this text.
 */
#include "simulator/help_text.h"

#include "simulator/command_interpreter.h"

namespace kestra::sim {

// Several figures in the text follow from others, so a change to one reaches further. A byte is 10
// bits at 2400 baud, 4.17 ms, which makes an answer 4.17 + 3 + 4.17 = 11.3 ms; the 16550's timeout
// adds 16.7 for about 28, a 16 ms latency timer up to 16 for 27.3. With the tolerance at 8 the
// shortest gap accepted is 20 - 8 = 12 ms, so half a wait, 10 ms, still counts as a violation. The
// register defaults follow the scales: 106 + 85 * 0.45 = 144.25 gives register 29 its 144, and
// (141 - 44) * 1000 / 48.5 gives register 31 its 2000 mA.
std::string programHelp()
{
    // The literal is returned exactly as typed: line breaks, indentation and quotes need no
    // escapes, and a C++ comment placed inside would become part of the help. It ends at the first
    // closing parenthesis directly followed by a double quote, so that pair must not occur in the
    // text unless the literal is given a delimiter. The text begins right after the opening
    // parenthesis to avoid a blank first line, and ends with a line break so that the first line
    // of commandHelp() does not run on from the "Commands" heading.
    return R"(usage: kestra-drive-sim [--link PATH] [--latency-ms N] [--path P] [--echo-writes[=MS]]
                        [--trace FILE]
       kestra-drive-sim --check TRACE [--tolerance-ms T]
       kestra-drive-sim --check RECORD --against TRACE [--tolerance-ms T]

Stands in for the drive's firmware on a pseudo-terminal. Prints the port's
path (PATH, or the /dev/pts/N it opened) as its first line, serves until
SIGINT or SIGTERM, then removes the link and exits 0.

  --link PATH      make PATH a symbolic link to the port (point KESTRA_COM1 at it);
                   an existing PATH is replaced only if it is a dangling link or
                   a link to /dev/pts/..., else the simulator refuses to start
  --latency-ms N   time from a received read to the start of its answer (default 3)
  --path P         how the program's receiver hands the drive's bytes over
                   (default instant); see "Receive paths" below
  --echo-writes    send both bytes of every write back (as 'echo on')
  --echo-writes=MS each one MS ms after the drive received it (as 'echo MS')
  --trace FILE     record every byte on the line, and what the drive did with
                   each read, in FILE
  --check TRACE    check a trace file and exit: 0 and "trace OK: N bytes", or each
                   violation with its time and exit 1
  --against TRACE  with --check RECORD: pair each reading in the program's record
                   with what the drive sent for that read in the simulator's
                   TRACE of the same run (see "Readings" below)
  --tolerance-ms T with --check: how much shorter than 20 ms a gap between two
                   program bytes may look before it counts as a violation
                   (default 8). The simulator stamps a byte when its thread
                   takes it from the pseudo-terminal; on a loaded machine that
                   can be 5 ms late, which makes the next, correctly paced gap
                   look short. A missing wait still shows (its gap is a few
                   ms), and so does a wait of half its time. Use 1 on an idle
                   machine for a closer look.
  --help           this text

Line: 2400 baud 8N1, 10 bit times (4.17 ms) a byte. A byte from the program
counts as received 4.17 ms after it was written; a read's answer starts the
latency later and is on the wire 4.17 ms after that (about 11.3 ms in all),
then readable as the receive path below hands it over.
Bytes 192-255 write register byte-192 with the byte that follows; bytes 0-63
read a register; 64-191 are ignored. At any other line settings the drive
gets garbled bytes or none (another baud: none) and a warning is printed;
a pseudo-terminal keeps only the baud rate and stop bits the program sets.

Receive paths (--path, or the 'path' command): when a drive byte whose stop
bit is in becomes readable by the program.
  instant      at once, as a pseudo-terminal hands it over (answer ~11.3 ms
               after the request)
  delay:MS     MS ms later
  16550        a 16550 UART's receive FIFO under Linux's 8250 driver: bytes
               are reported when 8 are in (the trigger level at 2400 baud and
               up; 1 below) or by the character timeout, 4 character times
               (16.7 ms at 2400 baud) after the last byte; a lone answer is
               readable ~28 ms after the request
  usb[:MS]     a USB serial adapter with a latency timer of MS ms (default
               16): bytes are held until the timer's next expiry, whose phase
               is uniformly distributed (answer 11.3 to 27.3 ms after the
               request); a byte that misses an expiry waits a whole period
Echoed write bytes take the same path.

Trace: one line per byte, "<us> <rx|tx> <byte>", us = CLOCK_MONOTONIC in
microseconds; rx = program to drive, stamped when the program wrote it;
tx = drive to program, stamped when it became readable on the program's side
(after its receive path's delay). A byte nobody asked for (the noise
command's) is "<us> ns <byte>" in place of tx, stamped as tx is; the program
reads it all the same, but the answer times leave it out. The check wants the
value byte right after each command byte, at least 20 ms (less the
tolerance) between program bytes, and no byte inside a read's 20 ms answer
window.

Each read the firmware takes adds "<us> an <n> <register> <value>" to the
trace, when it takes it: n = the read's byte among all bytes the drive
received from the program, counted from 0; value = the byte it sends (the
first of a double answer), or -1 when it sends nothing (silent, silent every
N, busy, restarting). The program's record adds "<us> rd <register>
<reading>" for each read it made, reading 0-255 or -1, after that read's rx
line. '#' starts a comment; each reader keeps only its own kind of line.

Answers: --check also prints, for the reads in the trace, the time from each
read to its answer's first byte (median, p99, max) and how many answers came
later than 20 ms, how many reads went unanswered and how many got two bytes
or more, and how many bytes came unasked when any did. The program's own
line record (KESTRA_TRACE=FILE) is in this format.

Readings: --check RECORD --against TRACE pairs the program's kth read (its kth
byte 0-63 that is not a write's value byte) with the drive's answer line for
the same byte of TRACE (both hold the program's bytes in order; none: the
drive did not take it as a read and sent nothing) and with RECORD's kth rd
line. A reading other than -1 that is not what the drive sent is another
exchange's byte; -1 where the drive sent a value is an answer missed:
  readings: 103 taken, 0 another exchange's byte, 4 answers missed
then one line per wrong reading (its time, register, reading, the drive's
value, and "came unasked: noise" when an ns byte of that value followed the
read in TRACE), after RECORD's pacing and answer timing. A reading that is a
noise byte is as wrong as another exchange's byte. Exit 1 when a reading is
wrong or the pacing fails; 2 when a file cannot be read or the two hold
different program bytes (it says where).

Drive model (10 ms steps):
  defaults    16=212 (0 mA)  20=15  22=0  24=3  25=0  27=110  29=144 (limit 85)
              30=0  31=141 (2000 mA)  status 2=0, drive off; all others 0
  14          85 (0x55) switches on (status bit 3, refused while a fault is
              latched); any other value switches off
  15          170 (0xAA) restarts the controller: silent 1 s, then defaults, off
  11          commanded Hz 0-100 (above 100 stored as 100)
  20          ramp rate r (2-15, outside clamped): r*10 Hz/s; off: coast 20 Hz/s
              (slowing down, no faster than the 'decel' limit if one is set)
  12          actual Hz / 6.25, rounded (16 = 100 Hz)
  30          direction; a change while turning counts a warning
  0, 1        0 at rest, else the speed in Hz (at least 1); 1 reads 0 only
              200 ms after 0 does
  16          212 - mA/21; mA = 10 per Hz + 4 per Hz/s of ramping, while on
  27          106 + 0.45*T; dT/dt = 1.0*A^2 - (T - 8.9)/60 s
  29          raw 27 above it trips status bit 2
  31          level (raw-44)*1000/48.5 mA; 3 s above it trips status bit 6
  2           bits: 8 on, 4 overtemp, 16 Udc under, 32 Udc over, 64 I2T,
              128 short circuit; faults latch until reset, a trip switches off
  0,1,2,12,16,27 are measured: writes from the line are ignored
  22, 24, 25 and the rest hold what is written

Faults compose with each other and with every receive path. A read that
outlier, schedule or spread makes late is still the drive's answer to that
read; with busy on, the read after it is lost while that answer waits to go
out. The drive sends its own bytes in the order it queued them, as its UART
does: an answer queued while a late echo or a repeated answer is still to go
out follows it, however late that is (busy: the read is lost instead).
Noise is no byte of the drive's: it goes out as soon as the wire is free.

Commands (one a line on standard input; EOF keeps serving):
)" + commandHelp();
}

} // namespace kestra::sim
