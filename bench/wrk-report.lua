-- Shared by the wrk scripts under bench/: each thread counts the replies that are not what its
-- run expects, and done() prints one RESULT line (requests, failures, requests/s, p50 and p99
-- in microseconds) for run.sh to read.
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function count_failure(ok)
  if not ok then failures = failures + 1 end
end

function done(summary, latency, requests)
  local failed = 0
  for _, thread in ipairs(threads) do
    failed = failed + thread:get("failures")
  end
  local errors = summary.errors
  io.write(string.format(
    "RESULT requests=%d failed=%d non2xx=%d socket_errors=%d rps=%.0f p50_us=%d p99_us=%d\n",
    summary.requests, failed, errors.status,
    errors.connect + errors.read + errors.write + errors.timeout,
    summary.requests / (summary.duration / 1e6),
    latency:percentile(50), latency:percentile(99)))
end
