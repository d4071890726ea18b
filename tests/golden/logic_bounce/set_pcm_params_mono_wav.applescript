-- kavrin:setPcmParams
on popupWhoseValueContains(area, wanted)
    tell application "System Events"
        repeat with candidate in (pop up buttons of area)
            set current to (value of candidate) as text
            repeat with piece in wanted
                if current contains (piece as text) then return contents of candidate
            end repeat
        end repeat
    end tell
    return missing value
end popupWhoseValueContains

on popupWhoseValueIs(area, wanted)
    tell application "System Events"
        repeat with candidate in (pop up buttons of area)
            if wanted contains ((value of candidate) as text) then return contents of candidate
        end repeat
    end tell
    return missing value
end popupWhoseValueIs

on chooseItemContaining(popup, itemText)
    tell application "System Events"
        click popup
        click (first menu item of menu 1 of popup whose name contains itemText)
    end tell
end chooseItemContaining

on chooseItemNumber(popup, itemNumber)
    tell application "System Events"
        click popup
        click menu item itemNumber of menu 1 of popup
    end tell
end chooseItemNumber

on setCheckbox(box, wanted)
    tell application "System Events"
        if (value of box) is not wanted then
            click box
            return true
        end if
    end tell
    return false
end setCheckbox

tell application "System Events"
    tell process "Logic Pro"
        set settingsGroup to group 1 of (first window whose name contains "Bounce")
        my chooseItemContaining(my popupWhoseValueIs(settingsGroup, {"AIFF", "WAVE", "CAF"}), "WAVE")
        delay 0.4
        my chooseItemContaining(my popupWhoseValueContains(settingsGroup, {"bit"}), "24")
        delay 0.4
        my chooseItemContaining(my popupWhoseValueContains(settingsGroup, {"kHz", "00"}), "44")
        delay 0.4
        my chooseItemContaining(my popupWhoseValueIs(settingsGroup, {"Split", "Interleaved"}), "Split")
        delay 0.4
        if my setCheckbox(checkbox "Add to Project" of settingsGroup, 0) then delay 0.4
    end tell
end tell
