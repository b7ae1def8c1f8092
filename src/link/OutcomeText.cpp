/*
 * Finds an outcome's texts by searching the table; an unlisted value gets the first entry's.
 */
#include "link/OutcomeText.h"

namespace envpanel {

const OutcomeText &outcomeText(Outcome outcome)
{
    for (const OutcomeText &text : outcomeTexts) {
        if (text.outcome == outcome)
            return text;
    }
    return outcomeTexts.front();
}

} // namespace envpanel
