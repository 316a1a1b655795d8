-- GET /hello straight at the target.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

function init(args)
  failures = 0
end

function response(status, headers, body)
  count_failure(status == 200 and body == "hello")
end
