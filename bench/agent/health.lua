-- GET /health from an allowed origin.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

function init(args)
  failures = 0
  wrk.headers["Origin"] = "http://localhost:4200"
end

function response(status, headers, body)
  count_failure(status == 200 and body:find('"Velmora Desktop"', 1, true) ~= nil)
end
