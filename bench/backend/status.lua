-- Posts one action with the bearer token (the script's first argument) and the JSON body (the
-- second), without handing the replies to Lua: wrk then reads large replies at its own speed
-- (a response() callback copies every body into a Lua string, which held a 650 KB reply to
-- about a tenth of the rate). Replies with a status of 400 and above count as non2xx.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

function init(args)
  failures = 0
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/json"
  wrk.headers["Accept"] = "application/json"
  wrk.headers["Authorization"] = "Bearer " .. args[1]
  wrk.body = args[2]
end
