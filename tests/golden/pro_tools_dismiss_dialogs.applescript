-- kavrin: dismiss dialogs
set anyClicked to false
set anyPresent to false
tell application "System Events"
	tell process "Pro Tools"
		repeat 5 times
			set clickedThisPass to false
			repeat with proToolsWindow in (every window)
				set dialogElement to missing value
				if exists sheet 1 of proToolsWindow then
					set dialogElement to sheet 1 of proToolsWindow
				else if subrole of proToolsWindow is "AXDialog" then
					set dialogElement to proToolsWindow
				end if
				if dialogElement is not missing value then
					set anyPresent to true
					if (count of buttons of dialogElement) is 1 and (exists button "OK" of dialogElement) then
						click button "OK" of dialogElement
						set clickedThisPass to true
					end if
				end if
			end repeat
			if not clickedThisPass then exit repeat
			set anyClicked to true
			delay 0.2
		end repeat
	end tell
end tell
log "@@@DISMISS@@@" & anyClicked
log "@@@PRESENT@@@" & anyPresent
