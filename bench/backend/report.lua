-- Shared by the backend's wrk scripts: posts one action with the bearer token, counts
-- replies other than 200 as failures, and prints one RESULT line (requests, failures,
-- requests/s, p50 and p99 in microseconds).
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  failures = 0
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/json"
  wrk.headers["Accept"] = "application/json"
  wrk.headers["Authorization"] = "Bearer " .. args[1]
  wrk.body = args[2]
end

function response(status, headers, body)
  if status ~= 200 then failures = failures + 1 end
end

function done(summary, latency, requests)
  local failed = 0
  for _, thread in ipairs(threads) do
    failed = failed + thread:get("failures")
  end
  local errors = summary.errors
  io.write(string.format(
    "RESULT requests=%d failed=%d socket_errors=%d rps=%.0f p50_us=%d p99_us=%d\n",
    summary.requests, failed, errors.connect + errors.read + errors.write + errors.timeout,
    summary.requests / (summary.duration / 1e6), latency:percentile(50), latency:percentile(99)))
end
