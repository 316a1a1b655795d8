-- Calls one mock URL; a reply other than 200 with the example's body counts as a failure.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

function init(args)
  failures = 0
  wrk.method = "GET"
  expected = args[1]
end

function response(status, headers, body)
  count_failure(status == 200 and body == expected)
end
