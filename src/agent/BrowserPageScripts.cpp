/*
 * Builds the JavaScript that a web view evaluates in a page, turns the evaluated answer back into
 * C++ values, and composes the file names, paths and Portuguese texts that go with the results.
 * Each script builder passes its body through wrapped(), and the selectors, field values and
 * sources that callers supply enter that body through literal(). The answer is then handed to
 * read(), which looks for the two keys that wrapped() writes. No call depends on an earlier one:
 * the only lasting data are the snapshot script and a pattern, both constant once built.
 */
#include "agent/BrowserPageScripts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace orv::BrowserPageScripts {

namespace {

// The body runs inside a function; what it returns is the value, what it throws the error.
QString wrapped(const QString &body)
{
    // The inner function lets a body use return at any point; the outer one catches what it
    // throws. An Error gives its message, while a plain throw 'x' has no message property and
    // gives 'x' itself. The e&& test keeps a thrown null from raising again inside the catch.
    return u"(function(){try{return {v:(function(){"_s + body +
           u"})()};}catch(e){return {e:String(e&&e.message!==undefined?e.message:e)};}})()"_s;
}

QString literal(const QString &text)
{
    return u"'"_s + quoted(text) + u"'"_s;
}

} // namespace

QString quoted(const QString &text)
{
    QString out = text;
    // Backslashes go first because the later replacements add their own. Run last, this step would
    // turn the \' made for a quote into \\', and the literal would end there.
    out.replace(u'\\', u"\\\\"_s);
    out.replace(u'\'', u"\\'"_s);
    out.replace(u'\n', u"\\n"_s);
    out.replace(u'\r', u"\\r"_s);
    out.replace(QChar(0x2028), u"\\u2028"_s);
    out.replace(QChar(0x2029), u"\\u2029"_s);
    return out;
}

// The body ends in JSON.stringify, so read() receives the snapshot as a text, not as a nested map.
// Links stop at 50, images at 30 and the body text at 3000 units; forms, buttons and inputs have
// no cap. Hidden inputs are left out of inputs but still appear among their form's fields. A
// cssSelector prefers the id, then the name, then the bare tag, so the last two may fit several
// elements.
QString snapshot()
{
    // Lengths are cut with substring, so they count the page's UTF-16 units. A password
    // field's value is never read; selectors escape ids and names that need it.
    static const QString script = wrapped(uR"JS(
var d=document;
var a=function(el,n){return el.getAttribute(n)||'';};
var val=function(el){return (el.type==='password')?'':(el.value||'');};
var field=function(el){return {tag:el.tagName.toLowerCase(),type:a(el,'type'),name:a(el,'name'),id:el.id||'',placeholder:a(el,'placeholder'),value:val(el)};};
var cut=function(s,n){return (s||'').trim().substring(0,n);};
var forms=[];var fl=d.forms;
for(var i=0;i<fl.length;i++){var f=fl[i];var fields=[];var fe=f.querySelectorAll('input, select, textarea');
for(var j=0;j<fe.length;j++)fields.push(field(fe[j]));
forms.push({index:i,action:f.action,method:(f.method||'get').toLowerCase(),fields:fields});}
var links=[];var ll=d.querySelectorAll('a[href]');
for(var i=0;i<ll.length&&i<50;i++)links.push({text:cut(ll[i].innerText,80),href:ll[i].href});
var buttons=[];var bl=d.querySelectorAll('button, input[type="submit"], input[type="button"]');
for(var i=0;i<bl.length;i++){var b=bl[i];buttons.push({text:cut(cut(b.innerText,1e9)||b.value,80),type:a(b,'type')||'button',id:b.id||''});}
var images=[];var il=d.querySelectorAll('img[src]');
for(var i=0;i<il.length&&i<30;i++){var im=il[i];images.push({src:im.src,alt:a(im,'alt'),width:im.naturalWidth||0,height:im.naturalHeight||0});}
var inputs=[];var nl=d.querySelectorAll('input:not([type="hidden"]), select, textarea');
for(var i=0;i<nl.length;i++){var o=field(nl[i]);
o.cssSelector=o.id?'#'+CSS.escape(o.id):(o.name?'[name="'+CSS.escape(o.name)+'"]':o.tag);inputs.push(o);}
return JSON.stringify({url:location.href,title:d.title,forms:forms,links:links,buttons:buttons,images:images,inputs:inputs,bodyText:d.body.innerText.substring(0,3000)});
)JS"_s);
    return script;
}

QString click(const QString &selector)
{
    // The same literal serves the lookup and the message. A selector that finds nothing is a
    // normal return, so read() reports it as text with ran set; a malformed selector makes
    // querySelector throw and arrives as an error.
    const QString s = literal(selector);
    return wrapped(u"var el=document.querySelector("_s + s + u");if(!el)return 'Elemento não encontrado: '+"_s + s +
                   u";el.click();var t=el.innerText||(el.type==='password'?'':el.value)||el.tagName||'';"
                   u"return 'Clicado: '+String(t).substring(0,100);"_s);
}

// Assigning value from a script fires no events, so input and change are dispatched by hand, after
// the assignment, for listeners that read the new value. They bubble because a page may listen on
// an ancestor. The message reads el.value back, so it shows what the element accepted: a select
// without a matching option reports an empty value.
QString fill(const QString &selector, const QString &value)
{
    const QString s = literal(selector);
    return wrapped(u"var el=document.querySelector("_s + s + u");if(!el)return 'Elemento não encontrado: '+"_s + s +
                   u";el.value="_s + literal(value) +
                   u";el.dispatchEvent(new Event('input',{bubbles:true}));"
                   u"el.dispatchEvent(new Event('change',{bubbles:true}));"
                   u"return 'Preenchido: '+(el.name||'')+' = '+el.value;"_s);
}

QString extract(const QString &selector)
{
    // Each of the first 20 matches adds one entry, an empty string if it has no text, value or
    // src, so array positions follow document order. The entries are not shortened.
    const QString s = literal(selector);
    return wrapped(u"var l=document.querySelectorAll("_s + s + u");if(!l.length)return 'Nenhum elemento encontrado: '+"_s +
                   s +
                   u";var o=[];for(var i=0;i<l.length&&i<20;i++){var el=l[i];"
                   u"o.push(el.innerText||(el.type==='password'?'':el.value)||el.src||'');}"
                   u"return JSON.stringify(o);"_s);
}

QString scroll(const QString &value)
{
    // The value only chooses between fixed scripts and never becomes part of one, which is why it
    // needs no quoting here.
    if (value == u"top")
        return wrapped(u"window.scrollTo(0, 0); return 'Scroll para o topo';"_s);
    if (value == u"bottom")
        return wrapped(u"window.scrollTo(0, document.body.scrollHeight); return 'Scroll para o final';"_s);
    if (value == u"up")
        return wrapped(u"window.scrollBy(0, -500); return 'Scroll para cima';"_s);
    return wrapped(u"window.scrollBy(0, 500); return 'Scroll para baixo';"_s);
}

QString imageAddresses()
{
    // The src property is the resolved address, unlike the attribute: a relative "a.png" comes out
    // as a full URL that can be fetched outside the page. Repeated addresses are kept.
    return wrapped(u"var o=[];var l=document.querySelectorAll('img[src]');for(var i=0;i<l.length;i++){"
                   u"var s=l[i].src;if(s&&s.indexOf('data:')!==0)o.push(s);}return JSON.stringify(o);"_s);
}

// Passing the source as a string keeps a syntax error inside eval, where wrapped() can catch it;
// pasted in directly, it would stop the whole wrapper from parsing. 1+1 gives "2" and an object
// gives its JSON. A cyclic object makes stringify throw and a function makes it yield undefined,
// so both fall back to String(r).
QString runScript(const QString &source)
{
    // Indirect eval: the page's global scope, and the value of the last statement.
    return wrapped(u"var r=(0,eval)("_s + literal(source) +
                   u");if(r===undefined)return 'undefined';if(typeof r==='string')return r;"
                   u"if(typeof r==='number'||typeof r==='boolean'||r===null)return String(r);"
                   u"var j;try{j=JSON.stringify(r);}catch(x){}return j===undefined?String(r):j;"_s);
}

Outcome read(const QVariant &result)
{
    Outcome out;
    const QVariantMap map = result.toMap();
    // The presence of the key decides, so an error with an empty message still counts as a
    // failure. A result that is no map converts to an empty one and comes out as ran without text.
    if (map.contains(u"e"_s)) {
        out.error = map.value(u"e"_s).toString();
        return out;
    }
    out.ran = true;
    const QVariant v = map.value(u"v"_s);
    // The type is checked first because toString() would also turn a number or boolean into text,
    // and hasText would then no longer mean that the script returned a string.
    if (v.typeId() == QMetaType::QString) {
        out.hasText = true;
        out.text = v.toString();
    }
    return out;
}

QString errorObject(const QString &message)
{
    // The message is wrapped in a one-element array to get the writer's escaping, then the two
    // brackets are cut off: a"b becomes ["a\"b"], and mid(1, size - 2) leaves "a\"b" with its
    // quotes.
    const QByteArray array = QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact);
    return u"{\"error\": "_s + QString::fromUtf8(array.mid(1, array.size() - 2)) + u'}';
}

QString imageFileName(int position, const QUrl &url)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9]{1,5}$"_s);
    // path() leaves out the query, so /p/photo.png?w=200 yields png. A path without a suffix gives
    // an empty string, which fails the pattern and becomes jpg.
    QString ext = QFileInfo(url.path()).suffix();
    if (!plain.match(ext).hasMatch())
        ext = u"jpg"_s;
    return u"img_"_s + QString::number(position) + u'.' + ext;
}

QString screenshotFileName(qint64 secondsSinceEpoch)
{
    return u"screenshot_"_s + QString::number(secondsSinceEpoch) + u".png"_s;
}

QString imageFolder()
{
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The platform may report no download location; the home folder's Downloads then stands in.
    // The path is only composed here, and no folder is created.
    if (downloads.isEmpty())
        downloads = QDir::homePath() + u"/Downloads"_s;
    return downloads + u"/OrvOperator-Images"_s;
}

QString downloadCountText(int written, int found)
{
    QString folder = imageFolder();
    const QString home = QDir::homePath();
    // The slash in the prefix keeps /home/user2 from passing as a folder under /home/user. For
    // that second home, /home/user/Downloads/OrvOperator-Images is shown as
    // ~/Downloads/OrvOperator-Images.
    if (folder.startsWith(home + u'/'))
        folder = u"~"_s + folder.mid(home.size());
    return QString::number(written) + u" imagens baixadas em "_s + folder + u"/ (de "_s + QString::number(found) +
           u" encontradas)"_s;
}

// In this group of result texts, those that take a parameter append it unchanged, without cutting
// or escaping it.
QString browserNotOpen() { return u"Browser não está aberto"_s; }
QString unknownAction(const QString &name) { return u"Ação desconhecida: "_s + name; }
QString noSelector() { return u"Selector não fornecido"_s; }
QString noSelectorOrValue() { return u"Selector ou value não fornecido"_s; }
QString noScript() { return u"Código JS não fornecido"_s; }
QString invalidURL() { return u"URL inválida"_s; }
QString navigated(const QString &value) { return u"Navegado para: "_s + value; }
QString failed(const QString &description) { return u"Erro: "_s + description; }
QString noImages() { return u"Nenhuma imagem encontrada"_s; }
QString pngFailed() { return u"Falha ao gerar PNG"_s; }
QString screenshotSaved(const QString &path) { return u"Screenshot salvo: "_s + path; }

} // namespace orv::BrowserPageScripts
