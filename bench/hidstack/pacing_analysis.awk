# Where a paced update's frames go, from the pacing.txt files of the
# simulated adapter (one line per output report: the times in nanoseconds
# at which it reached the bus, was handed to the adapter, was taken by it,
# the frame boundary it was completed at, the adapter's call to complete
# it, the bus's completion, and for an answered one when the answer left
# the endpoint and when it was in every handle's queue; 0 for none).
#   awk -v title=... -f pacing_analysis.awk pacing.txt...
# Each report is timed from the moment the one before it was done: its
# completion's frame boundary, or the boundary the answer left at. A gap
# of more than 10 ms is counted apart: in the program, its quiet waits
# before the checksum queries; in the floor, a stall of the machine.
function bucket(ns, edges, counts, n,   i) {
  for (i = 1; i <= n; ++i) if (ns < edges[i] * 1e6) { ++counts[i]; return }
  ++counts[n + 1]
}
function histogram(label, edges, counts, n, total,   i, low) {
  printf "  %s\n", label
  low = "     "
  for (i = 1; i <= n + 1; ++i) {
    if (i <= n) printf "    %5s to %5.2f ms %6d  %5.1f %%\n", low, edges[i], counts[i] + 0, 100 * counts[i] / total
    else printf "    %5s ms or more %6d  %5.1f %%\n", edges[n], counts[i] + 0, 100 * counts[i] / total
    low = sprintf("%5.2f", edges[i])
  }
}
BEGIN {
  n = split("0.25 0.5 0.75 1 1.25 1.5 2 3 5", arrival_edges)
  m = split("0.02 0.05 0.1 0.2 0.3 0.5 1", late_edges)
}
FNR == 1 { ++runs; previous = 0 }
{
  queued = $1; handed = $2; taken = $3; boundary = $4; called = $5; completed = $6
  sent = $7; delivered = $8
  if (FNR == 1) phase = boundary % 1e6
  ++reports
  bucket(called - boundary, late_edges, call_late, m)
  if (completed) bucket(completed - boundary, late_edges, completion_late, m)
  if (previous) {
    since = taken - previous
    frames = int((boundary - previous) / 1e6 + 0.5)
    if (since > 10e6) {
      ++waits; wait_frames += frames; wait_gap += queued - previous
    } else {
      ++timed
      bucket(queued - previous, arrival_edges, at_bus, n)
      bucket(since, arrival_edges, arrival, n)
      if (frames > 1) {
        ++missed_reports; missed += frames - 1
        # The rig's own: the bus completed the report before it late.
        if (!previous_answered && previous_done - previous > 0.1e6) rig_missed += frames - 1
        # The way of a report that missed its frame, from the moment before.
        m_done += previous_done - previous; m_turn += queued - previous_done
        m_bus += handed - queued; m_hand += taken - handed
      }
      a_done += previous_done - previous; a_turn += queued - previous_done
      a_bus += handed - queued; a_hand += taken - handed
    }
  }
  previous_answered = sent != 0
  if (sent) {
    ++answers
    previous = sent - (sent - phase) % 1e6
    answer_late += int((previous - boundary) / 1e6 + 0.5) - 1
    previous_done = delivered
  } else {
    previous = boundary
    previous_done = completed
  }
  if (FNR == 1) first = boundary
  last = boundary
  if (FNR == 1) span_first[runs] = boundary
  span[runs] = boundary - span_first[runs]
}
END {
  if (!reports) { print "  no paced reports recorded"; exit }
  printf "%s: %d updates, %d reports\n", title, runs, reports
  histogram("report reached the bus, after the previous one was done (gaps of over 10 ms left out):", arrival_edges, at_bus, n, timed)
  histogram("report reached the adapter, after the previous one was done:", arrival_edges, arrival, n, timed)
  histogram("the adapter's call to complete a report, after its frame boundary (the first row: or before it):", late_edges, call_late, m, reports)
  histogram("the bus's completion of a report, after its frame boundary:", late_edges, completion_late, m, reports)
  printf "  way of a report from the moment before (mean ms): completion or answer in the handles' queue, then the program's turn to the bus, the bus to its hand-over, the hand-over to the adapter\n"
  printf "    all %6d: %6.3f %6.3f %6.3f %6.3f\n", timed, a_done / timed / 1e6, a_turn / timed / 1e6, a_bus / timed / 1e6, a_hand / timed / 1e6
  if (missed_reports)
    printf "    missed %3d: %6.3f %6.3f %6.3f %6.3f\n", missed_reports, m_done / missed_reports / 1e6, m_turn / missed_reports / 1e6, m_bus / missed_reports / 1e6, m_hand / missed_reports / 1e6
  ideal = (reports - runs) + answers
  printf "  frames per update, first report to last, as a share of 593 ms:\n"
  printf "    one per report and one per answer %7.1f  %.3f\n", ideal / runs, ideal / runs / 593
  printf "    missed                             %7.1f  %.3f\n", missed / runs, missed / runs / 593
  printf "      of them after a completion the bus made more than 0.1 ms late (the rig's own)  %5.1f  %.3f\n", rig_missed / runs, rig_missed / runs / 593
  printf "    answers sent a frame late or more  %7.1f  %.3f\n", answer_late / runs, answer_late / runs / 593
  printf "    in gaps of over 10 ms (%4.1f)       %7.1f  %.3f\n", waits / runs, (wait_frames - waits) / runs, (wait_frames - waits) / runs / 593
  total = 0; for (r = 1; r <= runs; ++r) total += span[r]
  total /= runs * 1e6
  printf "    measured                           %7.1f  %.3f\n", total, total / 593
  if (waits) {
    printf "    measured, less those gaps          %7.1f  %.3f\n", total - (wait_frames - waits) / runs, (total - (wait_frames - waits) / runs) / 593
    printf "  a gap of over 10 ms: %.2f ms from the report before it being done to the next reaching the bus\n", wait_gap / waits / 1e6
  }
}
