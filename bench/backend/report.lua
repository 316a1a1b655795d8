-- Posts one action with the bearer token (the script's first argument) and the JSON body (the
-- second); a reply other than 200 counts as a failure.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

function init(args)
  failures = 0
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/json"
  wrk.headers["Accept"] = "application/json"
  wrk.headers["Authorization"] = "Bearer " .. args[1]
  wrk.body = args[2]
end

function response(status, headers, body)
  count_failure(status == 200)
end
