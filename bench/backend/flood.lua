-- A flood of one action: posts the JSON body (the script's first argument) with no token.
-- Refusals (4xx) are what a flood should get; only 5xx replies and socket errors count as
-- failed.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

function init(args)
  failures = 0
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/json"
  wrk.headers["Accept"] = "application/json"
  wrk.body = args[1]
end

function response(status, headers, body)
  count_failure(status < 500)
end
